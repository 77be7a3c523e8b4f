// The clinic service assembled: the database and its migrations, the realtime hub and
// publisher, and every feature area's routes behind one request pipeline. The server hands
// requests to it; tests and the demo seed act through it as the service itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/service_context.hpp"
#include "db/database.hpp"
#include "db/migrations.hpp"
#include "http/http_types.hpp"
#include "http/pipeline.hpp"
#include "http/router.hpp"
#include "realtime/hub.hpp"
#include "realtime/publisher.hpp"

namespace n6::service {

// A forward declaration is enough for unique_ptr here. It works because ~App is defined in
// app.cpp, where the type is complete.
class PostgresRelay;

// The service as one object: the server hands it requests, and tests and the demo seed call it
// directly.
class App {
 public:
  explicit App(ServiceOptions options);
  ~App();

  // pipeline_ is set at the end of the constructor, so this and the next two calls work only on a
  // fully built App.
  HttpResponse handle(const HttpRequest& request) { return pipeline_->handle(request); }
  RealtimeAdmission admit_realtime(const HttpRequest& request) { return pipeline_->admit_realtime(request); }
  HttpResponse error_response(int status, const std::string& code, const std::string& message,
                              const HttpRequest* request = nullptr) {
    return pipeline_->error_response(status, code, message, request);
  }

  ServiceContext& context() { return *context_; }
  db::Database& database() { return *db_; }
  Hub& hub() { return hub_; }
  // The options live inside the context, which received them by move in the constructor.
  const ServiceOptions& options() const { return context_->options(); }
  const Router& router() const { return router_; }
  const db::Migrations& migrations() const { return migrations_; }

  // The clock, the test clock offset and the draining flag are all kept by the context, so every
  // area that shares the context sees the same values.
  TimeMs now() const { return context_->now(); }
  void advance_clock(TimeMs ms) { context_->advance_clock(ms); }
  void set_draining(bool draining) { context_->set_draining(draining); }
  bool draining() const { return context_->draining(); }

  // The service acting on its own behalf, for a tenant it names.
  std::size_t publish_update(const std::string& tenant_id, const std::string& resource_type,
                             const std::string& required_permission,
                             const std::optional<std::string>& resource_id = std::nullopt,
                             const std::optional<std::int64_t>& version = std::nullopt,
                             const std::optional<std::string>& only_user = std::nullopt);
  std::int64_t publish_tenant_configuration(const std::string& tenant_id, const Json& overrides,
                                            const std::optional<std::string>& by = std::nullopt);
  std::string notify(const std::string& tenant_id, const std::string& type, const std::string& subject_en,
                     const std::string& subject_ar, const Json& payload,
                     const std::vector<std::string>& required_permissions);
  std::string code_hash(const std::string& code) const { return context_->code_hash(code); }
  std::string issue_sign_in_code(const std::string& membership_id);
  std::string create_invitation(const std::string& tenant_id, const std::string& email,
                                const std::string& name, const std::string& role_slug);

 private:
  // Members are destroyed in reverse order: pipeline_ and the routers go first, then relay_, then
  // context_ and publisher_, and db_ goes last, after everything that refers to it.
  std::unique_ptr<db::Database> db_;
  Hub hub_;
  std::unique_ptr<Publisher> publisher_;
  std::unique_ptr<ServiceContext> context_;
  std::unique_ptr<PostgresRelay> relay_;
  db::Migrations migrations_;
  Router router_;
  Router health_router_;
  // Type-erased owners for the objects returned by some area registrations. They keep those
  // objects alive while routes may still use them.
  std::vector<std::shared_ptr<void>> areas_;
  std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace n6::service
