/*
 * Builds a self-signed P-256 root authority on construction, then issues server certificates it
 * signs for the names a test gives, handing out everything as PEM text. make_certificate does the
 * shared work for both: serial, validity from an hour ago to a day ahead, subject, issuer,
 * extensions and a SHA-256 signature. The root's key and certificate stay owned by the authority.
 * An issued key and certificate are freed when issue returns, and only their PEM copies survive.
 */
#pragma once
// A throw-away certificate authority for TLS tests: the client trusts its root, the test server
// presents a certificate it issued for the names the test chooses.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace n6::host::testing {

struct IssuedCertificate {
  std::string certificate_pem;
  std::string private_key_pem;
};

class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const std::string& name = "N6 Test Root") {
    key_.reset(EVP_EC_gen("P-256"));
    // A null issuer and issuer key make the certificate self-signed. The critical CA:TRUE
    // constraint lets it sign others.
    certificate_.reset(make_certificate(name, key_.get(), nullptr, nullptr, "critical,CA:TRUE", ""));
  }

  std::string root_pem() const { return pem_of(certificate_.get()); }

  // `alt_names` in X.509 notation, e.g. "IP:127.0.0.1,DNS:localhost".
  IssuedCertificate issue(const std::string& alt_names) const {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        make_certificate("n6 test server", key.get(), certificate_.get(), key_.get(), "CA:FALSE", alt_names),
        &X509_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // The key is written in PEM without encryption, since no cipher or password is given.
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {pem_of(certificate.get()), read_all(bio.get())};
  }

 private:
  struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
  };

  static std::string read_all(BIO* bio) {
    char* data = nullptr;
    // The returned pointer refers to the BIO's own buffer, so the bytes are copied before the BIO
    // is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
  }

  static std::string pem_of(X509* certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(bio.get(), certificate);
    return read_all(bio.get());
  }

  static void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // For the root, the certificate acts as its own issuer, so issuer-dependent extensions refer
    // to itself.
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("test certificate extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }

  static X509* make_certificate(const std::string& common_name, EVP_PKEY* key, X509* issuer,
                                EVP_PKEY* issuer_key, const std::string& constraints,
                                const std::string& alt_names) {
    // The counter is shared by every authority in the process. The first certificate gets serial
    // 2, the next 3, and so on.
    static long serial = 1;
    X509* certificate = X509_new();
    // The value 2 selects X.509 version 3, because versions count from zero; extensions require
    // version 3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    add_extension(certificate, issuer, NID_basic_constraints, constraints);
    // Key usage is added only to the root, allowing certificate and CRL signing.
    if (!issuer) add_extension(certificate, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    // With empty alt_names no subject alternative name extension is added.
    if (!alt_names.empty()) add_extension(certificate, issuer, NID_subject_alt_name, alt_names);
    // An issued certificate is signed with the root's key, and the root with its own.
    X509_sign(certificate, issuer_key ? issuer_key : key, EVP_sha256());
    return certificate;
  }

  std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
  std::unique_ptr<X509, CertificateDeleter> certificate_;
};

}  // namespace n6::host::testing
