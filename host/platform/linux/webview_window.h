#pragma once
// The window "main": a GTK window holding a WebKitGTK web view on the application origin, with
// the asset scheme, the page <-> host bridge, the navigation guard and event delivery.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

#include "asset_store.h"
#include "commands/command_table.h"

namespace n6::host::linux_platform {

struct WebviewOptions {
  std::filesystem::path web_data_directory;  // IndexedDB, local storage, caches of the web view
  bool automation = false;                   // let WebKitGTK's WebDriver control the window
  std::string start_url;                     // the boot page address
};

class WebviewWindow {
 public:
  WebviewWindow(const AssetStore& assets, const CommandDispatcher& dispatcher, WebviewOptions options);
  ~WebviewWindow();
  WebviewWindow(const WebviewWindow&) = delete;
  WebviewWindow& operator=(const WebviewWindow&) = delete;

  // Creates the window and starts loading the boot page.
  void open();
  // Loads an address of the application origin (anything else is ignored).
  void navigate(const std::string& url);
  // Restores (if minimised), shows and focuses the window.
  void bring_to_front();
  // Delivers a host event to the page when it is on the application origin. Any thread.
  void emit(const std::string& event, const nlohmann::json& payload);

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);

  bool page_is_on_app_origin() const;
  void guard_page();

  const AssetStore& assets_;
  const CommandDispatcher& dispatcher_;
  WebviewOptions options_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace n6::host::linux_platform
