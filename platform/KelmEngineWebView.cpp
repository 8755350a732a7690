// Web views over WebKitGTK: each view is a WebKitWebView in a GTK window of its
// own, placed over the render window. GTK's loop runs inside the render
// window's event pump. WebKit, like GTK, is loaded when the first view opens.
#include "platform/KelmEngineWebView.h"

#include "io/KelmFileUtils.h"
#include "platform/GtkFunctions.h"
#include "platform/GtkLoop.h"
#include "platform/RenderWindowSDL.h"
#include "platform/WebViewRegistry.h"
#include "qel/net/PeerLedger.h"
#include "util/Logger.h"

#include <SDL.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <set>

#include <sys/stat.h>

namespace KelmEngine
{
    namespace
    {
        /** Told on any thread when one of a view's messages that waited in the
        * main state's queue is released: the view's pages hear of their room
        * again at the next event pump (on the main thread). */
        struct SRoomWaiter final : QEL::IQELQueueWaiter
        {
            void QueueDrained() override { released.store(true, std::memory_order_release); }
            std::atomic<bool> released{false};
        };
    }

    struct WebViewWindowController
    {
        KelmEngineWebView* owner = nullptr;
        std::shared_ptr<SRoomWaiter> roomWaiter = std::make_shared<SRoomWaiter>();
        /** The view's id: its pages' messages count as this view's. */
        int viewId = -1;
        /** Known to the bridge's script in the view's pages and to the engine
        * only: the page's room is told with it. */
        std::string bridgeToken;
        GtkWidget* window = nullptr;
        GtkWidget* overlay = nullptr;
        WebKitWebView* webView = nullptr;
        GtkWidget* uiCloseBtn = nullptr;
        std::function<void()> onCloseCallback;
        int resizePump = 0;
        /** The event pump that tells the view's pages their room once its
        * waiting messages are released (see SRoomWaiter). */
        int roomPump = 0;

        /** On the main thread: the page's room as the engine holds it now,
        * after a message of cost (0 for none) was taken. */
        void TellRoom(int64_t cost);
        // The view's frame in the render window's content area, top-left origin, points.
        int x = 0, top = 0, width = 0, height = 0;

        void Place()
        {
            int rx = 0, ry = 0;
            if (RenderWindowSDL* rw = RenderWindowSDL::GetCurrent())
                SDL_GetWindowPosition(static_cast<SDL_Window*>(rw->GetNativeHandle()), &rx, &ry);
            Gtk().gtk_window_move(reinterpret_cast<GtkWindow*>(window), rx + x, ry + top);
        }
    };

#define KELM_WEBKIT_FUNCTIONS(X) \
    X(jsc_value_is_object) \
    X(jsc_value_is_string) \
    X(jsc_value_object_get_property) \
    X(jsc_value_to_string) \
    X(webkit_javascript_result_get_js_value) \
    X(webkit_navigation_action_get_request) \
    X(webkit_user_content_manager_add_script) \
    X(webkit_user_content_manager_new) \
    X(webkit_user_content_manager_register_script_message_handler) \
    X(webkit_user_script_new) \
    X(webkit_user_script_unref) \
    X(webkit_web_view_evaluate_javascript) \
    X(webkit_web_view_load_html) \
    X(webkit_web_view_load_request) \
    X(webkit_web_view_load_uri) \
    X(webkit_web_view_new_with_user_content_manager) \
    X(webkit_web_view_reload) \
    X(webkit_web_view_reload_bypass_cache) \
    X(webkit_web_view_stop_loading)

    namespace
    {
        /** WebKit's functions (with JavaScriptCore's), by their C names. */
        struct WebKitFunctions
        {
            KELM_WEBKIT_FUNCTIONS(KELM_FUNCTION_POINTER)
        };

        WebKitFunctions s_webKit;
        bool s_webKitTried = false;
        bool s_webKitReady = false;

        /** WebKit's table: set once EnsureWebKit answered true. */
        const WebKitFunctions& WebKit() { return s_webKit; }

        /** GTK running and WebKit loaded, tried once. */
        bool EnsureWebKit()
        {
            if (s_webKitTried)
                return s_webKitReady;
            s_webKitTried = true;
            if (!GtkLoop::Ensure())
            {
                CLogger::GetSingleton().WriteFormated("warning: web views are not available without a display\n");
                return false;
            }
            WebKitFunctions table;
            bool complete = true;
            if (void* library = SharedLibrary::Open("libwebkit2gtk-4.1.so.0"))
            {
                KELM_WEBKIT_FUNCTIONS(KELM_TAKE_FUNCTION)
                if (complete)
                    s_webKit = table;
                s_webKitReady = complete;
            }
            if (!s_webKitReady)
                CLogger::GetSingleton().WriteFormated("warning: web views are not available without WebKitGTK\n");
            return s_webKitReady;
        }

        /** 128 random bits in hex. */
        std::string NewBridgeToken()
        {
            std::random_device random;
            std::string token;
            char piece[9];
            for (int i = 0; i < 4; ++i)
            {
                std::snprintf(piece, sizeof(piece), "%08x", (unsigned)random());
                token += piece;
            }
            return token;
        }

        void ContentSize(int& w, int& h)
        {
            w = 1280;
            h = 720;
            if (RenderWindowSDL* rw = RenderWindowSDL::GetCurrent())
                SDL_GetWindowSize(static_cast<SDL_Window*>(rw->GetNativeHandle()), &w, &h);
        }

        void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
        {
            JSCValue* body = WebKit().webkit_javascript_result_get_js_value(result);
            if (!body || !WebKit().jsc_value_is_object(body))
                return;
            JSCValue* file = WebKit().jsc_value_object_get_property(body, "filename");
            JSCValue* msg = WebKit().jsc_value_object_get_property(body, "msg");
            if (file && msg && WebKit().jsc_value_is_string(file) && WebKit().jsc_value_is_string(msg))
            {
                gchar* fileText = WebKit().jsc_value_to_string(file);
                gchar* msgText = WebKit().jsc_value_to_string(msg);
                auto* controller = static_cast<WebViewWindowController*>(data);
                const std::string fileName = fileText ? fileText : "";
                const std::string text = msgText ? msgText : "";
                Gtk().g_free(fileText);
                Gtk().g_free(msgText);
                WebViewBridge::DeliverPageMessage(fileName, text, controller->viewId);
                // the page counted the message against its room until the
                // engine took it: it has the room back, and learns what is left
                controller->TellRoom(WebViewBridge::PageCost(fileName, text));
                // and learns it again once the view's waiting messages are
                // processed (at the next pump when none waits by now)
                if (!WebViewBridge::WatchRoom(controller->viewId, controller->roomWaiter))
                    controller->roomWaiter->released.store(true, std::memory_order_release);
            }
            if (file)
                Gtk().g_object_unref(file);
            if (msg)
                Gtk().g_object_unref(msg);
        }

        // A page's request for a new window opens in the same view.
        GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
        {
            WebKitURIRequest* request = WebKit().webkit_navigation_action_get_request(action);
            if (request)
                WebKit().webkit_web_view_load_request(view, request);
            return nullptr;
        }

        gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data)
        {
            const int id = GPOINTER_TO_INT(data);
            if (KelmEngineWebView* view = KelmEngineWebView::getWebViewByIndex(id))
            {
                view->windowShouldClose();
                // The close listener may have kept the view: then only its window goes away.
                if (KelmEngineWebView* still = KelmEngineWebView::getWebViewByIndex(id))
                    still->setVisible(false);
            }
            return TRUE;
        }

        void OnCloseBtn(GtkButton*, gpointer data)
        {
            auto* controller = static_cast<WebViewWindowController*>(data);
            if (controller->owner)
            {
                controller->owner->setVisible(false);
                WebKit().webkit_web_view_load_uri(controller->webView, "about:blank");
            }
        }
    }

    void WebViewWindowController::TellRoom(int64_t cost)
    {
        const std::string ack = WebViewBridge::BuildRoomScript(bridgeToken, cost, WebViewBridge::ViewRoom(viewId));
        WebKit().webkit_web_view_evaluate_javascript(webView, ack.c_str(), (gssize)ack.size(), nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    bool KelmEngineWebView::PumpEvents() { return GtkLoop::Pump(); }

    void KelmEngineWebView::_createWebView(int x, int y, int width, int height)
    {
        if (m_controller || !EnsureWebKit())
            return;
        auto* c = new WebViewWindowController();
        c->owner = this;
        c->viewId = m_id;
        WebKitUserContentManager* manager = WebKit().webkit_user_content_manager_new();
        WebKit().webkit_user_content_manager_register_script_message_handler(manager, "activate");
        // Before a page's own scripts: the bridge's, which posts a message only
        // while the view has room for it. A burst of large messages is refused
        // in the page, before WebKit copies it toward the engine.
        c->bridgeToken = NewBridgeToken();
        const std::string bridge = WebViewBridge::BuildPageScript(c->bridgeToken, WebViewBridge::ViewRoom(m_id));
        WebKitUserScript* script = WebKit().webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        WebKit().webkit_user_content_manager_add_script(manager, script);
        WebKit().webkit_user_script_unref(script);
        Gtk().Connect(manager, "script-message-received::activate", G_CALLBACK(OnScriptMessage), c);
        c->webView = reinterpret_cast<WebKitWebView*>(WebKit().webkit_web_view_new_with_user_content_manager(manager));
        Gtk().g_object_unref(manager);
        Gtk().Connect(c->webView, "create", G_CALLBACK(OnCreate), c);

        c->window = Gtk().gtk_window_new(GTK_WINDOW_TOPLEVEL);
        Gtk().gtk_window_set_title(reinterpret_cast<GtkWindow*>(c->window), "Ulmora");
        Gtk().gtk_window_set_default_size(reinterpret_cast<GtkWindow*>(c->window), width, height);
        c->overlay = Gtk().gtk_overlay_new();
        Gtk().gtk_container_add(reinterpret_cast<GtkContainer*>(c->overlay), reinterpret_cast<GtkWidget*>(c->webView));
        Gtk().gtk_container_add(reinterpret_cast<GtkContainer*>(c->window), c->overlay);
        Gtk().Connect(c->window, "delete-event", G_CALLBACK(OnDeleteEvent), GINT_TO_POINTER(m_id));

        // The frame is given with its origin at the content area's lower-left corner.
        int cw = 0, ch = 0;
        ContentSize(cw, ch);
        c->x = x;
        c->width = width;
        c->height = height;
        c->top = ch - (y + height);
        c->Place();
        Gtk().gtk_widget_show_all(c->window);
        m_visible = true;
        m_controller = c;
        c->onCloseCallback = [this] { OnCloseCallback(); };
        // A page that filled its room hears of it again as the main state
        // processes its messages (it posts nothing meanwhile that would tell it).
        // The pump finds the view by its id: a view closed during the same
        // round of pumps is gone, and so is its waiter.
        const int id = m_id;
        std::weak_ptr<SRoomWaiter> weak = c->roomWaiter;
        c->roomPump = RenderWindowSDL::AddEventPump([id, weak] {
            std::shared_ptr<SRoomWaiter> waiter = weak.lock();
            if (!waiter || !waiter->released.exchange(false, std::memory_order_acq_rel))
                return;
            KelmEngineWebView* view = KelmEngineWebView::getWebViewByIndex(id);
            if (view == nullptr || view->m_controller == nullptr)
                return;
            view->m_controller->TellRoom(0);
            WebViewBridge::WatchRoom(id, waiter);
        });
    }

    KelmEngineWebView::~KelmEngineWebView()
    {
        WebViewRegistry::Unregister(m_id);
        if (m_controller)
        {
            if (m_controller->resizePump)
                RenderWindowSDL::RemoveEventPump(m_controller->resizePump);
            if (m_controller->roomPump)
                RenderWindowSDL::RemoveEventPump(m_controller->roomPump);
            WebKit().webkit_web_view_stop_loading(m_controller->webView);
            Gtk().gtk_widget_destroy(m_controller->window);
            delete m_controller;
            m_controller = nullptr;
        }
    }

    void KelmEngineWebView::OnCloseCallback()
    {
        // The listener may release the last reference to this view, which
        // destroys the view and its member listener while the call still
        // runs: call a copy, and touch nothing of the view once it kept it.
        const std::function<bool()> listener = m_closeListener;
        if (listener && listener())
            return;
        Release();
    }

    bool KelmEngineWebView::windowShouldClose()
    {
        if (m_controller && m_controller->onCloseCallback)
        {
            auto callback = m_controller->onCloseCallback;
            callback();
        }
        return true;
    }

    void KelmEngineWebView::loadUrl(const std::string& url, bool ignoreCache)
    {
        if (!m_controller)
            return;
        const std::string encoded = WebViewBridge::EncodeURL(url);
        const bool same = encoded == m_loadedUrl;
        m_loadedUrl = encoded;
        if (ignoreCache && same)
            WebKit().webkit_web_view_reload_bypass_cache(m_controller->webView);
        else
            WebKit().webkit_web_view_load_uri(m_controller->webView, encoded.c_str());
    }

    void KelmEngineWebView::loadHtml(const std::string& html, const std::string& baseUrl)
    {
        if (!m_controller)
            return;
        m_loadedUrl = baseUrl;
        WebKit().webkit_web_view_load_html(m_controller->webView, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
    }

    void KelmEngineWebView::setAlpha(float alpha)
    {
        if (m_controller)
            Gtk().gtk_widget_set_opacity(m_controller->window, alpha);
    }

    void KelmEngineWebView::setVisible(bool visible)
    {
        if (!m_controller)
            return;
        m_visible = visible;
        if (visible)
        {
            m_controller->Place();
            Gtk().gtk_widget_show_all(m_controller->window);
        }
        else
            Gtk().gtk_widget_hide(m_controller->window);
    }

    void KelmEngineWebView::Refresh()
    {
        if (m_controller)
            WebKit().webkit_web_view_reload(m_controller->webView);
    }

    void KelmEngineWebView::move(int x, int y)
    {
        if (!m_controller)
            return;
        m_controller->x = x;
        m_controller->top = y;
        m_controller->Place();
    }

    void KelmEngineWebView::resize(int width, int height)
    {
        if (!m_controller)
            return;
        // The lower-left corner stays: the top edge moves.
        const int bottom = m_controller->top + m_controller->height;
        m_controller->width = width;
        m_controller->height = height;
        m_controller->top = bottom - height;
        Gtk().gtk_window_resize(reinterpret_cast<GtkWindow*>(m_controller->window), width > 0 ? width : 1, height > 0 ? height : 1);
        m_controller->Place();
    }

    void KelmEngineWebView::activate(const std::string& filename, const std::string& msg)
    {
        evaluateScript(WebViewBridge::BuildReceiveScript(filename, msg));
    }

    void KelmEngineWebView::evaluateScript(const std::string& script)
    {
        if (m_controller)
            WebKit().webkit_web_view_evaluate_javascript(m_controller->webView, script.c_str(), (gssize)script.size(), nullptr, nullptr,
                nullptr, nullptr, nullptr);
    }

    void KelmEngineWebView::openWebView(const std::string& url)
    {
        int id = 0;
        if (WebViewRegistry::GetShellView(id))
        {
            if (KelmEngineWebView* view = WebViewRegistry::Find(id))
            {
                view->loadUrl(url, false);
                view->setVisible(true);
            }
            return;
        }
        int width = 1280, height = 720;
        if (RenderWindowSDL* rw = RenderWindowSDL::GetCurrent())
        {
            double sx = 1.0, sy = 1.0;
            rw->GetScaleFactor(sx, sy);
            const int scale = int(sx) > 0 ? int(sx) : 1;
            width = rw->GetWidth() / scale;
            height = rw->GetHeight() / scale;
        }
        KelmEngineWebView* view = createWebView(0, 0, width, height);
        view->loadUrl(url, false);
        view->setVisible(true);
        view->resize(width, height);
        view->move(0, 0);
        view->setAlpha(0.95f);
        if (WebViewWindowController* c = view->m_controller)
        {
            const std::string image = CKelmFileUtils::GetInstance()->GetInitialDirectory() + "res/WebViewCloseBtn.png";
            struct stat st;
            c->uiCloseBtn = Gtk().gtk_button_new();
            if (::stat(image.c_str(), &st) == 0)
                Gtk().gtk_button_set_image(reinterpret_cast<GtkButton*>(c->uiCloseBtn), Gtk().gtk_image_new_from_file(image.c_str()));
            Gtk().gtk_widget_set_halign(c->uiCloseBtn, GTK_ALIGN_START);
            Gtk().gtk_widget_set_valign(c->uiCloseBtn, GTK_ALIGN_CENTER);
            Gtk().gtk_widget_set_margin_start(c->uiCloseBtn, 30);
            Gtk().Connect(c->uiCloseBtn, "clicked", G_CALLBACK(OnCloseBtn), c);
            Gtk().gtk_overlay_add_overlay(reinterpret_cast<GtkOverlay*>(c->overlay), c->uiCloseBtn);
            Gtk().gtk_widget_show_all(c->window);
            // Follow the render window's size.
            c->resizePump = RenderWindowSDL::AddEventPump([c] {
                int w = 0, h = 0;
                ContentSize(w, h);
                if (w != c->width || h != c->height)
                {
                    c->width = w;
                    c->height = h;
                    c->top = 0;
                    Gtk().gtk_window_resize(reinterpret_cast<GtkWindow*>(c->window), w, h);
                    c->Place();
                }
            });
        }
        WebViewRegistry::SetShellView(view->GetId());
    }
}
