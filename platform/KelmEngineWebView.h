#pragma once

#include "core/IAttributeFields.h"

#include <functional>
#include <memory>
#include <string>

namespace QEL
{
    class IQELQueueWaiter;
    class QELPeerHost;
}

namespace KelmEngine
{
    /** A web page shown by the engine, driven by scripts through its write-only
    * attribute fields or its operations. Pages talk to the engine through the
    * "activate" message handler and receive script messages in window.QEL.receive. */
    class IKelmWebView : public IAttributeFields
    {
    public:
        const char* GetAttributeClassName() override { return "IKelmWebView"; }
        const char* GetAttributeClassDescription() override { return ""; }
        int InstallFields(CAttributeClass* pClass, bool bOverride) override;

        virtual void loadUrl(const std::string& url, bool ignoreCache) = 0;
        virtual void setAlpha(float alpha) = 0;
        virtual void setVisible(bool visible) = 0;
        virtual void SetHideViewWhenClickBack(bool value) = 0;
        virtual void SetIgnoreCloseWhenClickBack(bool value) = 0;
        virtual void SetCloseWhenClickBackground(bool value) = 0;
        virtual void Refresh() = 0;
        virtual void hideCloseButton(bool hide) = 0;
        virtual void bringToTop() = 0;
        virtual void move(int x, int y) = 0;
        virtual void resize(int width, int height) = 0;
        virtual void activate(const std::string& filename, const std::string& msg) = 0;
        virtual void addCloseListener(std::function<bool()> listener) = 0;

        IAttributeFields* GetAttributeObject() { return this; }

        static IKelmWebView* createWebView(int x, int y, int width, int height);
        static IKelmWebView* createSubViewView(int x, int y, int width, int height);

        static int loadUrl_s(IAttributeFields* obj, const char* url);
        static int setAlpha_s(IAttributeFields* obj, float alpha);
        static int setVisible_s(IAttributeFields* obj, bool visible);
        static int SetHideViewWhenClickBack_s(IAttributeFields* obj, bool value);
        static int SetIgnoreCloseWhenClickBack_s(IAttributeFields* obj, bool value);
        static int SetCloseWhenClickBackground_s(IAttributeFields* obj, bool value);
        static int Refresh_s(IAttributeFields* obj);
        static int hideCloseButton_s(IAttributeFields* obj, bool hide);
        static int bringToTop_s(IAttributeFields* obj);
        static int move_s(IAttributeFields* obj, float x, float y);
        static int resize_s(IAttributeFields* obj, float width, float height);
        /** The text is the file name, a ";" and the message (the message may hold ";"). */
        static int activate_s(IAttributeFields* obj, const char* text);
    };

    struct WebViewWindowController;

    /** The desktop web view: a WebKitGTK view in a window of its own, placed over
    * the render window. Views are numbered from 0 and registered under the decimal
    * text of their number until destroyed. Main thread only; the GTK loop runs
    * inside the render window's PollEvents (or PumpEvents). */
    class KelmEngineWebView : public IKelmWebView
    {
    public:
        ~KelmEngineWebView() override;

        /** A new view with its platform part; the caller owns it. */
        static KelmEngineWebView* createWebView(int x, int y, int width, int height);
        /** The registered view of that id, or null. */
        static KelmEngineWebView* getWebViewByIndex(int id);
        /** Shows the URL in the shell's single full-window view, created on first use. */
        static void openWebView(const std::string& url);
        /** Runs pending GTK work once without blocking; false when GTK is not available. */
        static bool PumpEvents();
        /** Forgets the shell's view (tests). */
        static void ResetShellView();

        void loadUrl(const std::string& url, bool ignoreCache) override;
        void setAlpha(float alpha) override;
        void setVisible(bool visible) override;
        void SetHideViewWhenClickBack(bool value) override {}
        void SetIgnoreCloseWhenClickBack(bool value) override {}
        void SetCloseWhenClickBackground(bool value) override {}
        void Refresh() override;
        void hideCloseButton(bool hide) override {}
        void bringToTop() override {}
        void move(int x, int y) override;
        void resize(int width, int height) override;
        void activate(const std::string& filename, const std::string& msg) override;
        void addCloseListener(std::function<bool()> listener) override { m_closeListener = std::move(listener); }

        int GetId() const { return m_id; }
        bool HasPlatformView() const { return m_controller != nullptr; }
        /** The last URL handed to the platform view (after encoding). */
        const std::string& GetLoadedUrl() const { return m_loadedUrl; }
        bool IsVisible() const { return m_visible; }
        /** Loads HTML text with a base address (tests and local pages). */
        void loadHtml(const std::string& html, const std::string& baseUrl);
        /** Evaluates script text in the page without waiting for its result. */
        void evaluateScript(const std::string& script);
        /** The close request of the view's window: runs the close callback. */
        bool windowShouldClose();

    private:
        KelmEngineWebView() = default;
        void _createWebView(int x, int y, int width, int height);
        /** Called by the controller when its window asks to close. */
        void OnCloseCallback();

        WebViewWindowController* m_controller = nullptr;
        std::function<bool()> m_closeListener;
        int m_id = 0;
        std::string m_loadedUrl;
        bool m_visible = false;
        friend struct WebViewWindowController;
    };

    /** The platform-neutral parts of the bridge between pages and scripts. */
    class WebViewBridge
    {
    public:
        /** Percent-encodes the thirteen characters ` % ^ { } " [ ] | \ < > and space. */
        static std::string EncodeURL(const std::string& url);
        /** The message text msg={msg="..."} with the text as an escaped Lua literal. */
        static std::string BuildMessageText(const std::string& msg);
        /** Delivers a page's message as data (never run) to a file the application
        * declared public, named by its public name or id; a page never names a path
        * of its own. The message counts against the cap of page messages, as view
        * viewId's (see QEL::QELPeerHost). Returns the runtime's result (3 when the
        * view's part of the queue is full, 17 when its part of the cap is), 8 when
        * the name is not a public file and -1 without a main runtime state. */
        static int DeliverPageMessage(const std::string& filename, const std::string& msg, int viewId = 0);
        /** The bytes view viewId may still have posted and waiting. */
        static int64_t ViewRoom(int viewId);

        /** The script the bridge puts into every frame of a view's pages
        * before their own: a frame's postMessage to the handler "activate"
        * posts {filename, msg} (two texts; any other body is dropped) only
        * while the view has room for it, counting PageCost of each message
        * posted and not yet acknowledged against one room for all frames of
        * the page (a frame that cannot reach the page's, of another origin,
        * posts nothing), and answers false for one it refused (nothing of it
        * was posted). The view's room starts at room; the engine acknowledges
        * each message it took, and tells the room again as the view's waiting
        * messages are processed, with BuildRoomScript, which only a caller
        * that knows token can make. */
        static std::string BuildPageScript(const std::string& token, int64_t room);
        /** What a page counts for a message: 64 and the bytes the engine holds
        * of both texts (the file's UTF-8, the message's UTF-8 as a quoted
        * literal), as the page's script measures them. */
        static int64_t PageCost(const std::string& filename, const std::string& msg);
        /** While messages of view viewId wait in the main state's queue: waiter
        * is told (once, on the thread that releases it) when one is released,
        * and the result is true. */
        static bool WatchRoom(int viewId, const std::weak_ptr<QEL::IQELQueueWaiter>& waiter);
        /** The page script that acknowledges a message of cost and tells the
        * view's room now. */
        static std::string BuildRoomScript(const std::string& token, int64_t cost, int64_t room);
    private:
        static int DeliverFromPage(QEL::QELPeerHost& host, const std::string& filename, const std::string& msg);

    public:
        /** A JavaScript string literal (double quotes) whose value is the text. */
        static std::string ToJSStringLiteral(const std::string& text);
        /** The page script window.QEL.receive("file","msg"); */
        static std::string BuildReceiveScript(const std::string& filename, const std::string& msg);
    };
}
