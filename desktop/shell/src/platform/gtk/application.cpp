// The GTK 3 and WebKitGTK 4.1 back end of the window shell: the event loop on
// the main thread, windows with one web view each, the application scheme
// that serves the embedded files, the command bridge over a reply-capable
// script message handler, channels pushed into the page, downloads and
// new-window requests handed to the window's hooks, window-state
// persistence, exit and restart, and test automation through WebKitWebDriver.
#include "assets/assets.hpp"
#include "platform/app.hpp"
#include "platform/bridge.hpp"
#include "platform/permissions.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"

#include <boost/asio/post.hpp>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::shell::platform {

namespace {

constexpr const char* kScheme = "corvane";
constexpr const char* kHost = "localhost";
constexpr const char* kAutomationVariable = "CORVANE_AUTOMATION";

class GtkApp;

// Logical pixels as GTK takes them.
std::optional<std::int32_t> pixels(std::optional<double> value) {
    if (!value) return std::nullopt;
    // The cast cuts off the fraction, so adding 0.5 first rounds a size to the nearest pixel:
    // 799.6 becomes 800.1 and then 800.
    return static_cast<std::int32_t>(*value + 0.5);
}

// Runs a function on the default main context, later.
void post_to_main(std::function<void()> work) {
    // The function moves to the heap because it has to outlive this call, and GLib's destroy
    // callback deletes it after its one run. May be called from any thread. Work posted with this
    // one priority runs in the order it was posted; work posted after the loop has ended never
    // runs.
    auto* boxed = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Answers one script message. The reply and the JS context are released on
// the main thread together with the answer.
class ReplyResponder final : public Responder {
public:
    // Takes its own references, since a command may answer long after the signal handler that
    // supplied both objects has returned.
    ReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

    ~ReplyResponder() override {
        // A call must never stay unanswered: the page would wait forever.
        if (!answered()) answer(Answer::text("the command ended without an answer"));
    }

protected:
    // May run on a worker thread, so it touches no WebKit object itself. Both pointers move into
    // the posted work, which becomes their sole owner and releases them once the reply is sent;
    // the members are left null.
    void deliver(Answer answer) override {
        std::string text = encode_answer(answer);
        WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
        JSCContext* context = std::exchange(context_, nullptr);
        post_to_main([reply, context, text = std::move(text)] {
            // The text is passed as a C string without loss: JSON escapes a zero byte, so none can
            // cut it short.
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// One top-level window with its web view. GTK and WebKit call the static handlers with this object
// as their data, so release_web_objects must disconnect those on the view and the content manager
// before the object goes. Methods callable from other threads post their work with a weak pointer
// and check alive() again when it runs. The application's window table holds the lasting
// reference.
class ShellWindow final : public Window, public std::enable_shared_from_this<ShellWindow> {
public:
    ShellWindow(GtkApp& app, WindowConfiguration config, WindowHooks hooks)
        : app_(app), config_(std::move(config)), hooks_(std::move(hooks)) {}
    ~ShellWindow() override { release_web_objects(); }

    const std::string& label() const override { return config_.label; }
    void show() override;
    void set_focus() override;
    void close() override;
    Result<void, ShellError> eval(std::string script) override;

    // Main thread only.
    Result<void, ShellError> create(WebKitWebContext* context, const std::optional<WindowState>& saved,
                                    unsigned state_flags);
    WebKitWebView* web_view() const { return view_; }
    const WindowHooks& hooks() const { return hooks_; }
    WindowState snapshot() const;
    bool alive() const { return alive_.load(); }

    // Any thread: queues a channel message for the page of that generation.
    bool push_channel_message(std::uint32_t id, std::uint64_t generation, std::string text);

private:
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    void handle_call(JSCValue* value, WebKitScriptMessageReply* reply);
    void drain_channel_messages();
    // Disconnects every handler bound to this object from the web view and
    // the content manager (WebKit may keep either alive past the window) and
    // drops this window's reference of the content manager. Main thread.
    void release_web_objects();
    bool showing_app_page() const;

    GtkApp& app_;
    WindowConfiguration config_;
    WindowHooks hooks_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    // True from the end of create until on_destroy. Atomic because eval and push_channel_message
    // read it from other threads.
    std::atomic<bool> alive_{false};
    // Counts committed page loads. A channel keeps the number current at its call, so a mismatch
    // shows that the page holding its callback has been replaced.
    std::atomic<std::uint64_t> generation_{0};
    // The state to be saved. Handlers on the main thread update it as events arrive, because size
    // and position must survive maximizing and the destruction of the widget.
    WindowState tracked_;
    // Set once the window is on its way out; its state was taken before.
    bool closing_ = false;

    // Guards queue_ and drain_scheduled_, which senders on any thread share with the drain on the
    // main thread.
    std::mutex queue_mutex_;
    std::vector<std::tuple<std::uint32_t, std::uint64_t, std::string>> queue_;
    // True while a drain is posted but hasn't taken the queue yet, so a burst of messages costs
    // one post and one script.
    bool drain_scheduled_ = false;
};

// A channel to a callback of one page: it stops working when the window is
// gone or has loaded another page since the call that made it.
class PageChannel final : public Channel {
public:
    PageChannel(std::weak_ptr<ShellWindow> window, std::uint32_t id, std::uint64_t generation)
        : window_(std::move(window)), id_(id), generation_(generation) {}
    std::uint32_t id() const override { return id_; }
    // False tells the sender that the message was not queued. True means queued, not delivered:
    // the page can still change before the drain runs.
    bool send(std::string json_text) override {
        auto window = window_.lock();
        return window && window->push_channel_message(id_, generation_, std::move(json_text));
    }

private:
    std::weak_ptr<ShellWindow> window_;
    std::uint32_t id_;
    std::uint64_t generation_;
};

// Made for each call with the generation of that moment, so every channel the command opens from
// its arguments is tied to the page that made the call.
class PageChannels final : public ChannelFactory {
public:
    PageChannels(std::weak_ptr<ShellWindow> window, std::uint64_t generation)
        : window_(std::move(window)), generation_(generation) {}
    std::shared_ptr<Channel> channel(std::uint32_t id) override {
        return std::make_shared<PageChannel>(window_, id, generation_);
    }

private:
    std::weak_ptr<ShellWindow> window_;
    std::uint64_t generation_;
};

// Owns everything that lives as long as the process: the GTK loop, the web context, the windows
// and the saved states. GTK work happens on the thread that entered run(); other threads reach it
// through post_to_main. run() ends the process without destroying this object, which is why posted
// work may hold a plain pointer to it.
class GtkApp final : public App, public RunnableApp {
public:
    GtkApp(Builder builder, Context context, std::optional<UpdaterConfig> updater, std::string token)
        : builder_(std::move(builder)),
          runtime_(builder_.shared_runtime()),
          state_(builder_.shared_state()),
          context_(std::move(context)),
          assets_(context_.assets ? std::make_shared<DecodedAssets>(*context_.assets) : nullptr),
          updater_(std::move(updater)),
          token_(std::move(token)),
          automation_(automation_requested()),
          program_(own_program()) {}

    // App
    StateRegistry& state() override { return *state_; }
    Runtime& runtime() override { return *runtime_; }
    const Context& context() const override { return context_; }
    const UpdaterConfig* updater() const override { return updater_ ? &*updater_ : nullptr; }
    std::string_view app_host() const override { return kHost; }
    std::string_view app_scheme() const override { return kScheme; }
    std::shared_ptr<Window> get_window(std::string_view label) override;
    Result<std::shared_ptr<Window>, ShellError> build_window(const WindowConfiguration& config,
                                                             WindowHooks hooks) override;
    void exit(int code) override;
    Result<void, ShellError> restart() override;
    Result<std::filesystem::path, ShellError> app_data_dir() const override {
        return resolve_app_data_dir(context_.package.identifier, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    }
    Result<void, std::string> open_url(const std::string& url) override { return open_with_system(url); }
    Result<void, std::string> show_in_folder(const std::filesystem::path& file) override {
        return show_file_in_manager(file);
    }
    Result<std::filesystem::path, std::string> download_dir() const override { return user_download_dir(); }
    void run_on_main_thread(std::function<void()> work) override { post_to_main(std::move(work)); }

    // RunnableApp
    [[noreturn]] void run() override;

    // For the windows.
    const std::string& token() const { return token_; }
    PagePermissions& page_permissions() { return page_permissions_; }
    const InvokeHandler& handler() const { return builder_.handler(); }
    void window_destroyed(ShellWindow& window);
    // Meaningful once run() has stored the thread; before that the stored id is empty and no
    // thread matches.
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    static bool automation_requested() {
        const char* value = std::getenv(kAutomationVariable);
        return value && std::strcmp(value, "1") == 0;
    }

    // The file this process was started from, read before anything could
    // replace it (the link then reads "<path> (deleted)").
    static std::optional<std::filesystem::path> own_program() {
        gchar* path = g_file_read_link("/proc/self/exe", nullptr);
        if (!path) return std::nullopt;
        std::filesystem::path out(path);
        g_free(path);
        return out;
    }

private:
    Result<std::shared_ptr<Window>, ShellError> build_window_here(const WindowConfiguration& config,
                                                                  WindowHooks hooks);
    void create_web_context();
    void run_setup();
    void save_window_state();
    std::optional<std::filesystem::path> window_state_file() const;
    ShellWindow* window_for_view(WebKitWebView* view);

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    void answer_scheme_request(WebKitURISchemeRequest* request, const ServedAsset& asset);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);

    // Members are initialised in the order declared here. builder_ must come before runtime_ and
    // state_, which are taken from it, and context_ before assets_, which reads the moved-in
    // context.
    Builder builder_;
    std::shared_ptr<Runtime> runtime_;
    std::shared_ptr<StateRegistry> state_;
    Context context_;
    // The web files, each decoded once (on the blocking pool) and kept.
    std::shared_ptr<DecodedAssets> assets_;
    std::optional<UpdaterConfig> updater_;
    std::string token_;
    PagePermissions page_permissions_;
    bool automation_;
    std::thread::id main_thread_;

    WebKitWebContext* web_context_ = nullptr;
    GMainLoop* loop_ = nullptr;

    // Guards windows_, which get_window may read from any thread. It isn't recursive, so code
    // holding it must not call anything that locks it again.
    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<ShellWindow>, std::less<>> windows_;
    // Saved states by label, kept up to date as windows close.
    WindowStates window_states_;

    std::optional<std::filesystem::path> program_;
    std::atomic<int> exit_code_{0};
    // Set before the loop is told to quit and read by run() afterwards, which then starts the
    // program again.
    std::atomic<bool> restart_{false};
};

// ---------------------------------------------------------------- windows

void ShellWindow::show() {
    // The weak pointer lets the window go while the request waits; a request that comes too late
    // does nothing.
    post_to_main([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->alive()) gtk_widget_show_all(self->window_);
    });
}

void ShellWindow::set_focus() {
    post_to_main([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->alive()) gtk_window_present(GTK_WINDOW(self->window_));
    });
}

void ShellWindow::close() {
    post_to_main([weak = weak_from_this()] {
        // Asks rather than destroys: GTK raises delete-event, so on_delete can take the window's
        // state before the widget is hidden.
        if (auto self = weak.lock(); self && self->alive()) gtk_window_close(GTK_WINDOW(self->window_));
    });
}

Result<void, ShellError> ShellWindow::eval(std::string script) {
    // An early answer for the caller. The posted work checks again, since the window can close in
    // between; the script is then dropped although this method reported success.
    if (!alive()) return fail(ShellError{ShellError::Kind::Window, "the window `" + label() + "` is closed"});
    post_to_main([weak = weak_from_this(), script = std::move(script)] {
        auto self = weak.lock();
        if (!self || !self->alive()) return;
        webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
    return {};
}

// Builds the web side first, then the GTK window around it, and merges the configuration with the
// saved state before showing anything. The bridge script, the message handler and the signals must
// be in place before the page loads, or the page could run without its bridge. Fails only while
// registering the message handler, before any widget exists.
Result<void, ShellError> ShellWindow::create(WebKitWebContext* context, const std::optional<WindowState>& saved,
                                             unsigned state_flags) {
    content_ = webkit_user_content_manager_new();
    std::string script = bridge_script(config_.label, app_.token());
    // Limits the injected script, and with it the token inside, to the application's own
    // addresses.
    std::string pattern = std::string(kScheme) + "://" + kHost + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_, user_script);
    webkit_user_script_unref(user_script);
    std::string signal = "script-message-with-reply-received::" + std::string(kMessageHandlerName);
    // Connected before the handler is registered, so no message can arrive while nobody listens.
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_script_message), this);
    std::string handler_name(kMessageHandlerName);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler_name.c_str(),
                                                                                nullptr)) {
        g_object_unref(content_);
        // Cleared so that the destructor doesn't unregister and release the manager a second time.
        content_ = nullptr;
        return fail(ShellError{ShellError::Kind::Window, "the command bridge could not be registered"});
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, !config_.javascript_disabled);
    // Every attempt of a page to open a window reaches the new-window hook,
    // also one outside a user gesture; the hook never gives it a window.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
#ifdef NDEBUG
    constexpr bool kDevtoolsByDefault = false;
#else
    constexpr bool kDevtoolsByDefault = true;
#endif
    webkit_settings_set_enable_developer_extras(settings, config_.devtools.value_or(kDevtoolsByDefault));
    // getUserMedia for dictation; which page may use a device is decided
    // in the permission-request handler.
    webkit_settings_set_enable_media_stream(settings, TRUE);

    // The context and the content manager can be given only at construction, hence g_object_new
    // with properties.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content_, "settings", settings, "is-controlled-by-automation",
                                         GtkApp::automation_requested() ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, config_.title.c_str());
    gtk_window_set_resizable(window, config_.resizable);
    gtk_window_set_keep_above(window, config_.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, config_.skip_taskbar);
    if (config_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    std::optional<std::int32_t> min_width = pixels(config_.min_width), min_height = pixels(config_.min_height);
    if (min_width || min_height) {
        // The minimum is requested for the web view, which the window then can't shrink below; -1
        // leaves a direction without a minimum of its own.
        gtk_widget_set_size_request(GTK_WIDGET(view_), min_width.value_or(-1), min_height.value_or(-1));
    }
    if (config_.max_width || config_.max_height) {
        GdkGeometry geometry{};
        // The size hint takes both directions at once, so one without a maximum gets the largest
        // integer.
        geometry.max_width = pixels(config_.max_width).value_or(G_MAXINT);
        geometry.max_height = pixels(config_.max_height).value_or(G_MAXINT);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MAX_SIZE);
    }

    tracked_.width = *pixels(config_.width);
    tracked_.height = *pixels(config_.height);
    tracked_.maximized = config_.maximized;
    tracked_.visible = config_.visible;
    tracked_.decorated = config_.decorations;
    tracked_.fullscreen = config_.fullscreen;
    std::optional<std::int32_t> x = pixels(config_.x), y = pixels(config_.y);
    // Values from the configuration stand unless restore_state supplies one, so a state saved
    // without a member, or with its flag turned off, falls back field by field.
    if (saved) {
        RestoredState r = restore_state(*saved, state_flags, min_width, min_height);
        if (r.width) tracked_.width = *r.width;
        if (r.height) tracked_.height = *r.height;
        if (r.x) x = r.x;
        if (r.y) y = r.y;
        if (r.maximized) tracked_.maximized = *r.maximized;
        if (r.visible) tracked_.visible = *r.visible;
        if (r.decorated) tracked_.decorated = *r.decorated;
        if (r.fullscreen) tracked_.fullscreen = *r.fullscreen;
    }
    gtk_window_set_default_size(window, tracked_.width, tracked_.height);
    gtk_window_set_decorated(window, tracked_.decorated);
    // A position needs both coordinates; with just one, the placement is left to GTK and the
    // window manager.
    if (x && y) {
        gtk_window_move(window, *x, *y);
        tracked_.x = *x;
        tracked_.y = *y;
    }
    if (tracked_.maximized) gtk_window_maximize(window);
    if (tracked_.fullscreen) gtk_window_fullscreen(window);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    alive_ = true;

    std::string page = config_.url;
    while (!page.empty() && page.front() == '/') page.erase(page.begin());
    std::string uri = std::string(kScheme) + "://" + kHost + "/" + page;
    webkit_web_view_load_uri(view_, uri.c_str());

    if (tracked_.visible) {
        gtk_widget_show_all(window_);
        if (config_.focus) gtk_window_present(window);
    } else {
        // The window stays hidden, but its content is marked visible and the page loads all the
        // same.
        gtk_widget_show(GTK_WIDGET(view_));
    }
    return {};
}

// Visibility and decoration are read from the live widget, the rest comes from the tracked events.
// Once closing_ is set the tracked copy is returned unchanged, because GTK hides a window while
// destroying it and would report it as invisible.
WindowState ShellWindow::snapshot() const {
    WindowState state = tracked_;
    if (window_ && alive() && !closing_) {
        state.visible = gtk_widget_get_visible(window_);
        state.decorated = gtk_window_get_decorated(GTK_WINDOW(window_));
    }
    return state;
}

bool ShellWindow::showing_app_page() const {
    const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && is_app_page(uri, kScheme, kHost);
}

// The path of one call from the page: decode it, decide whether it is local, check the permission
// for this command and window, then hand it to the program's handler. Each refusal answers with a
// text, which the page sees as a rejected promise.
void ShellWindow::handle_call(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Created first, so each way out of this function has an answer to give; if a command drops
    // the responder unanswered, its destructor replies.
    auto responder = std::make_shared<ReplyResponder>(reply, jsc_value_get_context(value));
    gchar* json = jsc_value_to_json(value, 0);
    auto call = decode_call(json ? json : "");
    g_free(json);
    if (!call) {
        responder->answer(Answer::text(call.error()));
        return;
    }
    // Local: posted by the bridge script (which knows the token and exists
    // only in the top frame of the application's own pages) while the web
    // view shows one of those pages.
    bool local = call->token == app_.token() && showing_app_page();
    if (!shell::command_allowed(app_.context(), call->command, config_.label, local)) {
        responder->answer(Answer::text(not_allowed_text(call->command)));
        return;
    }
    // Copied because the invocation is moved into the handler, and the text for an unknown command
    // still needs the name afterwards.
    std::string command = call->command;
    auto channels = std::make_shared<PageChannels>(weak_from_this(), generation_.load());
    auto invocation = std::make_shared<Invocation>(app_, command, std::move(call->args), config_.label, responder,
                                                   std::move(channels), std::move(call->repeated));
    const InvokeHandler& handler = app_.handler();
    // False from the handler means that no command has this name. A handler that returns true has
    // taken over the answer and may give it later.
    if (!handler || !handler(app_, std::move(invocation))) responder->answer(Answer::text(not_found_text(command)));
}

bool ShellWindow::push_channel_message(std::uint32_t id, std::uint64_t generation, std::string text) {
    // Refuses messages for a closed window or an earlier page, so a long-running command learns
    // through send() that nobody is listening.
    if (!alive() || generation != generation_.load()) return false;
    std::lock_guard lock(queue_mutex_);
    queue_.emplace_back(id, generation, std::move(text));
    if (!drain_scheduled_) {
        drain_scheduled_ = true;
        post_to_main([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->drain_channel_messages();
        });
    }
    return true;
}

void ShellWindow::drain_channel_messages() {
    std::vector<std::tuple<std::uint32_t, std::uint64_t, std::string>> pending;
    {
        std::lock_guard lock(queue_mutex_);
        pending.swap(queue_);
        // Cleared under the same lock that takes the queue. A message queued from now on posts a
        // new drain; clearing the flag later could leave that message waiting with no drain to
        // come.
        drain_scheduled_ = false;
    }
    if (!alive() || !showing_app_page()) return;
    std::vector<std::pair<std::uint32_t, std::string>> batch;
    std::uint64_t current = generation_.load();
    for (auto& [id, generation, text] : pending) {
        // Checked again because a page may have loaded since the push: with generations 3, 3 and 4
        // queued and 4 current, only the last is sent.
        if (generation == current) batch.emplace_back(id, std::move(text));
    }
    if (batch.empty()) return;
    std::string script = delivery_script(batch);
    // One script for the whole batch keeps the messages in their order. The result isn't awaited,
    // so a page that throws goes unnoticed here.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

gboolean ShellWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer self) {
    static_cast<ShellWindow*>(self)->handle_call(value, reply);
    return TRUE;
}

GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* window = static_cast<ShellWindow*>(self);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // The page that asks: the view's top-level page.
    const gchar* page = window->view_ ? webkit_web_view_get_uri(window->view_) : nullptr;
    if (window->hooks_.on_new_window) window->hooks_.on_new_window(window->app_, uri ? uri : "", page ? page : "");
    // Returning no widget refuses the new window, whatever the hook did with the address.
    return nullptr;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A new page: channels of the previous one lead nowhere now.
    if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<ShellWindow*>(self)->generation_;
}

void ShellWindow::on_view_close(WebKitWebView*, gpointer self) {
    // The page (or an automation session) asked to close: the window goes.
    auto* window = static_cast<ShellWindow*>(self);
    // A second close request, or one during destruction, finds the window no longer alive and must
    // not destroy it twice.
    if (!window->alive()) return;
    // gtk_widget_destroy raises no delete-event, so the state is taken here just as on_delete does
    // it.
    window->tracked_ = window->snapshot();
    window->closing_ = true;
    gtk_widget_destroy(window->window_);
}

namespace {
// Devices are told apart so that each combination gets its own question and its own remembered
// answer. Requests of other types, and media requests for neither device, become Other.
PagePermission permission_kind(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PagePermission::Notifications;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        bool audio = webkit_user_media_permission_is_for_audio_device(media);
        bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return PagePermission::CameraAndMicrophone;
        if (audio) return PagePermission::Microphone;
        if (video) return PagePermission::Camera;
    }
    return PagePermission::Other;
}

// The person's answer to one question; the request is denied when the
// dialog goes without one (the window closed).
struct PermissionQuestion {
    WebKitPermissionRequest* request;
    PagePermission kind;
    PagePermissions* permissions;
    bool answered = false;
};
}  // namespace

// Settles the request at once when the decision is known, otherwise opens a dialog and returns
// without waiting. Returning TRUE tells WebKit that the request is being handled, so the reference
// kept with the dialog must lead to an allow or a deny later.
gboolean ShellWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    auto* window = static_cast<ShellWindow*>(self);
    PagePermission kind = permission_kind(request);
    PagePermissions& permissions = window->app_.page_permissions();
    switch (permissions.decide(kind, window->showing_app_page())) {
    case PermissionAnswer::Allow: webkit_permission_request_allow(request); return TRUE;
    case PermissionAnswer::Deny: webkit_permission_request_deny(request); return TRUE;
    case PermissionAnswer::Ask: break;
    }
    std::string question(permission_question(kind));
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window->window_),
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), window->config_.title.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Block", GTK_RESPONSE_REJECT, "Allow", GTK_RESPONSE_ACCEPT, nullptr);
    // Pressing Enter blocks; allowing takes a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    auto* asked = new PermissionQuestion{WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), kind, &permissions};
    // Tied to the dialog's lifetime, so the question is cleaned up however the dialog ends. If the
    // parent window takes the dialog with it, no response arrives and the request is denied here.
    g_object_set_data_full(G_OBJECT(dialog), "corvane-question", asked, [](gpointer data) {
        auto* q = static_cast<PermissionQuestion*>(data);
        if (!q->answered) webkit_permission_request_deny(q->request);
        g_object_unref(q->request);
        delete q;
    });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                         auto* q = static_cast<PermissionQuestion*>(g_object_get_data(G_OBJECT(d), "corvane-question"));
                         bool allowed = response == GTK_RESPONSE_ACCEPT;
                         // Closing the dialog decides nothing: the next request asks again.
                         if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT)
                             q->permissions->remember(q->kind, allowed);
                         if (allowed)
                             webkit_permission_request_allow(q->request);
                         else
                             webkit_permission_request_deny(q->request);
                         // Set before the dialog is destroyed, since that runs the cleanup above,
                         // which would otherwise deny a request already settled.
                         q->answered = true;
                         gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     nullptr);
    gtk_widget_show_all(dialog);
    return TRUE;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // Taken while the window is still shown: destroying it hides it first.
    auto* window = static_cast<ShellWindow*>(self);
    window->tracked_ = window->snapshot();
    window->closing_ = true;
    // FALSE lets GTK go on and destroy the window, which leads to on_destroy.
    return FALSE;
}

gboolean ShellWindow::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
    auto* window = static_cast<ShellWindow*>(self);
    // Size and position are recorded only in the normal state. A window of 900 by 600 that is
    // maximized and then closed thus saves 900 by 600 together with the maximized flag, and can
    // return to that size later.
    if (!window->tracked_.maximized && !window->tracked_.fullscreen) {
        gint width = 0, height = 0, x = 0, y = 0;
        gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
        gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
        window->tracked_.width = width;
        window->tracked_.height = height;
        window->tracked_.x = x;
        window->tracked_.y = y;
    }
    // FALSE leaves the event to GTK's own handling, which the window's layout depends on.
    return FALSE;
}

gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<ShellWindow*>(self);
    window->tracked_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    window->tracked_.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

// The last step of each way to close. After on_delete or on_view_close the snapshot simply returns
// the state taken there. alive_ is cleared before the web objects go, so calls posted earlier
// don't touch them, and the application is told last because it may drop its reference.
void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<ShellWindow*>(self);
    window->tracked_ = window->snapshot();
    window->closing_ = true;
    window->alive_ = false;
    window->release_web_objects();
    window->app_.window_destroyed(*window);
}

// Can run twice, from on_destroy and again from the destructor; the null pointers make the second
// run do nothing.
void ShellWindow::release_web_objects() {
    if (view_) {
        g_signal_handlers_disconnect_by_data(view_, this);
        view_ = nullptr;  // owned by the window's widget tree
    }
    if (content_) {
        g_signal_handlers_disconnect_by_data(content_, this);
        webkit_user_content_manager_unregister_script_message_handler(content_,
                                                                      std::string(kMessageHandlerName).c_str());
        g_object_unref(content_);
        content_ = nullptr;
    }
}

// ---------------------------------------------------------------- application

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return nullptr;
    return it->second;
}

Result<std::shared_ptr<Window>, ShellError> GtkApp::build_window(const WindowConfiguration& config, WindowHooks hooks) {
    // A worker never waits for the loop (which may have ended): windows are
    // built by work posted to it.
    if (!on_main_thread()) {
        return fail(ShellError{ShellError::Kind::Window, "windows are built on the event-loop thread"});
    }
    return build_window_here(config, std::move(hooks));
}

// Checks the label, creates the window with its saved state and enters it in the table. The lock
// isn't held during create, as handlers that run meanwhile may need the table. The label can't be
// taken in between, because windows are built on this one thread.
Result<std::shared_ptr<Window>, ShellError> GtkApp::build_window_here(const WindowConfiguration& config,
                                                                    WindowHooks hooks) {
    {
        std::lock_guard lock(windows_mutex_);
        if (windows_.count(config.label)) {
            return fail(ShellError{ShellError::Kind::Window,
                                   "a window labelled `" + config.label + "` already exists"});
        }
    }
    auto window = std::make_shared<ShellWindow>(*this, config, std::move(hooks));
    std::optional<WindowState> saved;
    unsigned flags = 0;
    if (builder_.window_state()) {
        flags = builder_.window_state()->flags;
        auto it = window_states_.find(config.label);
        if (it != window_states_.end()) saved = it->second;
    }
    auto created = window->create(web_context_, saved, flags);
    // A window that failed isn't in the table yet; its only reference ends here and the label
    // stays free.
    if (!created) return fail(std::move(created).error());
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(config.label, window);
    return std::shared_ptr<Window>(window);
}

void GtkApp::window_destroyed(ShellWindow& window) {
    bool last = false;
    std::shared_ptr<ShellWindow> keep;
    {
        std::lock_guard lock(windows_mutex_);
        auto it = windows_.find(window.label());
        // The address is compared too, so an entry of the same label that belongs to another
        // window stays untouched.
        if (it != windows_.end() && it->second.get() == &window) {
            keep = it->second;
            // Saved now because save_window_state later asks just the windows still open.
            // Reopening the label in the same run also restores from here.
            if (builder_.window_state()) window_states_[window.label()] = window.snapshot();
            windows_.erase(it);
        }
        last = windows_.empty();
    }
    // Closing the last window ends the application with code 0.
    if (last) exit(0);
    // The window object goes once GTK has finished with the widget.
    if (keep) post_to_main([keep] {});
}

// Safe to call from a worker, as the code is atomic and the quit is posted. It returns at once,
// and work posted earlier still runs before the loop stops.
void GtkApp::exit(int code) {
    exit_code_ = code;
    post_to_main([this] {
        if (loop_) g_main_loop_quit(loop_);
    });
}

Result<void, ShellError> GtkApp::restart() {
    if (!program_) return fail(ShellError{ShellError::Kind::Io, "the program's own file is not known"});
    // Tested before anything is changed, so a missing or non-executable file leaves the
    // application running and the caller gets the system's reason.
    if (::access(program_->c_str(), X_OK) != 0) {
        return fail(ShellError{ShellError::Kind::Io, program_->string() + ": " + std::strerror(errno)});
    }
    restart_ = true;
    exit(0);
    return {};
}

std::optional<std::filesystem::path> GtkApp::window_state_file() const {
    if (!builder_.window_state()) return std::nullopt;
    auto folder = app_data_dir();
    if (!folder) return std::nullopt;
    return *folder / builder_.window_state()->file_name;
}

// Called after the loop has ended. States of closed windows are already in the map; this adds
// those of the windows still open and writes both. Without the facility or a data folder nothing
// is saved.
void GtkApp::save_window_state() {
    auto file = window_state_file();
    if (!file) return;
    {
        std::lock_guard lock(windows_mutex_);
        for (const auto& [label, window] : windows_) {
            if (window->alive()) window_states_[label] = window->snapshot();
        }
    }
    (void)save_window_states(*file, window_states_);
}

ShellWindow* GtkApp::window_for_view(WebKitWebView* view) {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, window] : windows_) {
        if (window->web_view() == view) return window.get();
    }
    return nullptr;
}

// Serves the application's pages and files. A decoded file is answered at once on the event loop;
// another one travels to the blocking pool and back, holding a reference to the request so that it
// outlives this handler.
void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_page(uri, kScheme, kHost)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not one of the application's files");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    std::string wanted = path ? path : "/";
    if (auto asset = app->assets_->ready(wanted)) {
        app->answer_scheme_request(request, *asset);
        return;
    }
    // Not decoded yet: that happens on the blocking pool, never on the event
    // loop, and the request is answered back on the loop.
    g_object_ref(request);
    asio::post(app->runtime_->blocking_executor(), [app, request, wanted = std::move(wanted)] {
        // May wait for the decoding, which is why it runs on the pool; WebKit's objects are
        // touched again only in the work posted back.
        ServedAsset asset = app->assets_->serve(wanted);
        post_to_main([app, request, asset = std::move(asset)] {
            app->answer_scheme_request(request, asset);
            g_object_unref(request);
        });
    });
}

void GtkApp::answer_scheme_request(WebKitURISchemeRequest* request, const ServedAsset& asset) {
    // The bytes stay shared with the decoded table; the stream holds a
    // reference to them until the web view has read them.
    std::string_view data = asset.bytes();
    GBytes* bytes = nullptr;
    if (asset.body) {
        // A heap copy of the shared pointer travels with the bytes and is deleted by their free
        // function, so the text stays alive without being copied, even after asset is gone.
        auto* keep = new std::shared_ptr<const std::string>(asset.body);
        bytes = g_bytes_new_with_free_func(
            data.data(), data.size(),
            [](gpointer held) { delete static_cast<std::shared_ptr<const std::string>*>(held); }, keep);
    } else {
        // Without a shared body nothing keeps the data alive, so these bytes are copied.
        bytes = g_bytes_new(data.data(), data.size());
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
    std::string content_type(asset.content_type);
    if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!content_type.empty()) soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    if (asset.page) {
        // Fresh nonces for every page; the shell's own script is a user
        // script, which the policy does not govern, so nothing else uses them.
        auto script_nonce = random_token();
        auto style_nonce = random_token();
        if (!script_nonce || !style_nonce) {
            // A page without fresh nonces is not served at all.
            soup_message_headers_unref(headers);
            g_object_unref(response);
            g_object_unref(stream);
            g_bytes_unref(bytes);
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no random bytes for the page's nonces");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // The policy carries the same two nonces for this one response; the next load of the page
        // gets others.
        std::string policy = context_.csp_header(CspNonces{*script_nonce, *style_nonce});
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request holds its own references by now, so the local ones are dropped.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

namespace {
// State shared by the three handlers of one download. It belongs to the download object, so it
// lives as long as the signals that use it; the window is held weakly because it may close first.
struct DownloadWatch {
    GtkApp* app;
    std::weak_ptr<ShellWindow> window;
    bool failed = false;
    // The file the hook created for the download, if it chose one.
    std::optional<std::filesystem::path> reserved;
};

std::optional<std::filesystem::path> destination_path(WebKitDownload* download) {
    const gchar* destination = webkit_download_get_destination(download);
    if (!destination || !*destination) return std::nullopt;
    if (g_str_has_prefix(destination, "file:")) {
        gchar* file = g_filename_from_uri(destination, nullptr, nullptr);
        if (!file) return std::nullopt;
        std::filesystem::path path(file);
        g_free(file);
        return path;
    }
    return std::filesystem::path(destination);
}
}  // namespace

void GtkApp::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    ShellWindow* window = app->window_for_view(webkit_download_get_web_view(download));
    // Without a matching window or a hook, the download is left to WebKit's own defaults.
    if (!window || !window->hooks().on_download) return;
    auto* watch = new DownloadWatch{app, window->weak_from_this()};
    g_object_set_data_full(G_OBJECT(download), "corvane-watch", watch,
                           [](gpointer data) { delete static_cast<DownloadWatch*>(data); });
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer data) -> gboolean {
                         auto* w = static_cast<DownloadWatch*>(data);
                         auto win = w->window.lock();
                         // With the window gone nobody can decide on the download, so it is
                         // cancelled.
                         if (!win) {
                             webkit_download_cancel(d);
                             return TRUE;
                         }
                         DownloadEvent event;
                         event.kind = DownloadEvent::Kind::Requested;
                         WebKitURIRequest* request = webkit_download_get_request(d);
                         if (request) event.url = webkit_uri_request_get_uri(request);
                         event.path = destination_path(d);
                         event.suggested_name = suggested ? suggested : "";
                         // Kept to tell whether the hook chose a destination: an unchanged path
                         // leaves the choice to WebKit.
                         std::optional<std::filesystem::path> proposed = event.path;
                         // A cancelled download still raises "failed" and then "finished", so a
                         // hook that refuses one also gets a Finished event without success, as
                         // long as the window lives.
                         if (!win->hooks().on_download(*w->app, event)) {
                             webkit_download_cancel(d);
                             return TRUE;
                         }
                         if (event.path && event.path != proposed) {
                             // The hook created the (empty) file as its own
                             // reservation of the name; the download fills it.
                             gchar* uri = g_filename_to_uri(event.path->c_str(), nullptr, nullptr);
                             if (!uri) {
                                 webkit_download_cancel(d);
                                 return TRUE;
                             }
                             w->reserved = *event.path;
                             // The chosen file exists already, and WebKit would otherwise refuse
                             // to write to it.
                             webkit_download_set_allow_overwrite(d, TRUE);
                             webkit_download_set_destination(d, uri);
                             g_free(uri);
                             return TRUE;
                         }
                         // Not handled: the web view picks its default destination.
                         return FALSE;
                     }),
                     watch);
    // WebKit raises "failed" before "finished", so the flag is set by the time the end is
    // reported.
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                         static_cast<DownloadWatch*>(data)->failed = true;
                     }),
                     watch);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer data) {
                         auto* w = static_cast<DownloadWatch*>(data);
                         auto win = w->window.lock();
                         if (!win) return;
                         DownloadEvent event;
                         event.kind = DownloadEvent::Kind::Finished;
                         WebKitURIRequest* request = webkit_download_get_request(d);
                         if (request) event.url = webkit_uri_request_get_uri(request);
                         event.path = destination_path(d);
                         event.success = !w->failed;
                         if (w->failed && w->reserved) {
                             // A failed download leaves no empty file behind
                             // under the name it had taken.
                             std::error_code ec;
                             // Removed only while it is still an empty regular file; partly saved
                             // data stays on disk. Errors are ignored, as the hook is told of the
                             // failed download either way.
                             if (std::filesystem::is_regular_file(*w->reserved, ec) &&
                                 std::filesystem::file_size(*w->reserved, ec) == 0)
                                 std::filesystem::remove(*w->reserved, ec);
                         }
                         win->hooks().on_download(*w->app, event);
                     }),
                     watch);
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

// The automation session drives the existing window labelled "main" rather than getting a view of
// its own. Before that window exists the answer is null, so no view is handed over.
WebKitWebView* GtkApp::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    auto main = app->get_window("main");
    if (!main) return nullptr;
    return static_cast<ShellWindow*>(main.get())->web_view();
}

// Has to run before any window is built, since each view is constructed with this context and
// loads its page through the scheme registered here.
void GtkApp::create_web_context() {
    web_context_ = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(web_context_, kScheme, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // Registered as secure, the application's pages don't count as insecure content to WebKit.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    g_signal_connect(web_context_, "download-started", G_CALLBACK(on_download_started), this);
    // The application's own notifications need no question: WebKit asks only
    // while a page handles a click or key press, and the pages notify from
    // the background.
    g_signal_connect(web_context_, "initialize-notification-permissions",
                     G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
                         std::string own = std::string(kScheme) + "://" + kHost + "/";
                         WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(own.c_str());
                         GList* allowed = g_list_append(nullptr, origin);
                         webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
                         g_list_free(allowed);
                         webkit_security_origin_unref(origin);
                     }),
                     nullptr);
    if (automation_) {
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

// Runs on the event loop after the configured windows exist, so the step can look them up and
// build more. A failure prints one line and ends the process with code 1.
void GtkApp::run_setup() {
    const SetupStep& setup = builder_.setup_step();
    if (!setup) return;
    auto done = setup(*this);
    if (!done) {
        std::string text = "Failed to setup app: error encountered during setup hook: " + done.error().message + "\n";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

// Fixes the thread first, as build_window compares against it, then loads the saved states and the
// web context that the windows need. After the loop it saves the window state, starts the program
// again if asked, and exits.
void GtkApp::run() {
    main_thread_ = std::this_thread::get_id();
    // The web files are decoded ahead, off the event loop, while the window
    // opens; a request that comes first decodes its own file on that pool.
    asio::post(runtime_->blocking_executor(), [assets = assets_] { assets->decode_all(); });
    if (auto file = window_state_file()) window_states_ = load_window_states(*file);
    create_web_context();
    loop_ = g_main_loop_new(nullptr, FALSE);
    // Posted rather than called, so it runs inside the loop. An exit requested during setup then
    // really stops the loop; a quit before g_main_loop_run would be lost.
    post_to_main([this] {
        for (const WindowConfiguration& config : context_.windows) {
            if (!config.create) continue;
            auto built = build_window_here(config, {});
            if (!built) {
                std::string text = "Failed to create the window `" + config.label + "`: " + built.error().message + "\n";
                std::fputs(text.c_str(), stderr);
                std::_Exit(1);
            }
        }
        run_setup();
    });
    g_main_loop_run(loop_);

    // Comes before the restart, so the new process can read the state written here.
    save_window_state();
    int code = exit_code_.load();
    if (restart_ && program_) {
        // The program again, from the same file: an installer that finished
        // has put the new version there. It keeps the standard streams and
        // none of this process's other descriptors.
        auto started = spawn_program(*program_, {});
        if (!started) {
            std::string text = "The program could not be started again: " + started.error() + "\n";
            std::fputs(text.c_str(), stderr);
            code = 1;
        }
    }
    // _Exit skips destructors and exit handlers, so worker threads never see shared objects torn
    // down under them. It doesn't flush the standard streams, hence the explicit flush.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

// Checks everything that can fail before the application object exists, with the display last, so
// a configuration error is reported even without one. No window is opened and no loop started
// here; that is left to run().
Result<std::unique_ptr<RunnableApp>, ShellError> build_application(Builder builder, Context context) {
    std::optional<UpdaterConfig> updater;
    if (builder.has_updater()) {
        auto config = read_updater_config(context.plugins);
        if (!config) return fail(std::move(config).error());
        updater = std::move(*config);
    }
    // Set before GTK starts, because GTK derives the window class from the program name.
    g_set_prgname("corvane-desktop");
    // Guarantees that assets_ is never null, which on_scheme_request relies on.
    if (!context.assets) return fail(ShellError{ShellError::Kind::Config, "the context carries no web files"});
    if (!context.package.product_name.empty()) g_set_application_name(context.package.product_name.c_str());
    // One token per process: every window's bridge script carries it, and handle_call compares
    // each call against it.
    auto token = random_token();
    if (!token) return fail(ShellError{ShellError::Kind::Config, "no random bytes for the bridge token: " + token.error()});
    if (!gtk_init_check(nullptr, nullptr)) {
        return fail(ShellError{ShellError::Kind::Display, "no display to open windows on"});
    }
    return std::unique_ptr<RunnableApp>(
        new GtkApp(std::move(builder), std::move(context), std::move(updater), std::move(*token)));
}

}  // namespace corvane::shell::platform
