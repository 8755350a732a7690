/*
 * Gives Lua scripts handles to native web views. The two create functions wrap a new view in a
 * KelmWebView, whose copies share one KelmWebViewRef. Each forwarding method fetches the view
 * through get and does nothing when it is null. An explicit close, the view's close listener and
 * the end of the last copy all lead to Drop, which gives the reference back once.
 * RegisterNamespace binds all this for luabind.
 */
#include "scriptapi/ui/KelmWebView.h"

#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "platform/KelmEngineWebView.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

using KelmEngine::IKelmWebView;

namespace KelmScripting
{
// Pairs one addref with one Release. Copying is deleted because a second object would release a
// reference it never took.
struct KelmWebViewRef
{
    IKelmWebView* view = nullptr;

    // Calls through the pointer at once, so it must not be null; the KelmWebView constructor
    // returns early for a null view.
    explicit KelmWebViewRef(IKelmWebView* v) : view(v) { view->addref(); }
    KelmWebViewRef(const KelmWebViewRef&) = delete;
    KelmWebViewRef& operator=(const KelmWebViewRef&) = delete;
    ~KelmWebViewRef() { Drop(); }

    /// Empties the reference first, then releases the view: its destruction
    /// may run code that looks at this reference again.
    void Drop()
    {
        // A repeated or nested call finds null here and does nothing, so closing a view and later
        // collecting its handle releases it only once.
        if (IKelmWebView* old = std::exchange(view, nullptr))
            old->Release();
    }
};

KelmWebView::KelmWebView(IKelmWebView* view)
{
    if (!view)
        return;
    m_ref = std::make_shared<KelmWebViewRef>(view);
    // The listener holds the shared reference weakly: the view never keeps
    // its own handles alive. It answers true, so the view leaves its release
    // to the reference.
    view->addCloseListener([weak = std::weak_ptr<KelmWebViewRef>(m_ref)] {
        // The lock fails once the last handle copy is gone. When it succeeds, the local pointer
        // keeps the reference object alive while Drop runs.
        if (std::shared_ptr<KelmWebViewRef> ref = weak.lock())
            ref->Drop();
        return true;
    });
}

// Null covers two cases: a handle that never had a view, and one whose shared reference has been
// dropped.
IKelmWebView* KelmWebView::get() const { return m_ref ? m_ref->view : nullptr; }

KelmAttributeObject KelmWebView::GetAttributeObject() const
{
    IKelmWebView* view = get();
    return view ? KelmAttributeObject(view->GetAttributeObject()) : KelmAttributeObject();
}

void KelmWebView::loadUrl(const std::string& url)
{
    if (IKelmWebView* view = get())
        view->loadUrl(url, false);
}

void KelmWebView::loadUrlWithFlag(const std::string& url, bool ignoreCache)
{
    if (IKelmWebView* view = get())
        view->loadUrl(url, ignoreCache);
}

void KelmWebView::activate(const std::string& filename, const std::string& msg)
{
    if (IKelmWebView* view = get())
        view->activate(filename, msg);
}

void KelmWebView::closeAndRelease()
{
    // Empties the shared object and leaves m_ref set; resetting m_ref would empty this copy alone.
    if (m_ref)
        m_ref->Drop();
}

KelmWebView KelmWebView::createWebView(int x, int y, int width, int height)
{
    return KelmWebView(IKelmWebView::createWebView(x, y, width, height));
}

KelmWebView KelmWebView::createSubViewView(int x, int y, int width, int height)
{
    return KelmWebView(IKelmWebView::createSubViewView(x, y, width, height));
}

void KelmWebView::RegisterNamespace(lua_State* L)
{
    using namespace luabind;
    using W = KelmWebView;
    // loadUrl is bound twice, and luabind picks the overload by its arguments: a URL alone passes
    // false for ignoreCache, a URL with a boolean passes that value. The raw pointer from get is
    // not bound.
    module(L)
    [
        namespace_("WebView", main_thread_only)
        [
            class_<W>("KelmWebView")
                .def("GetAttributeObject", &W::GetAttributeObject)
                .def("loadUrl", &W::loadUrl)
                .def("loadUrl", &W::loadUrlWithFlag)
                .def("activate", &W::activate)
                .def("closeAndRelease", &W::closeAndRelease),
            def("createWebView", &W::createWebView),
            def("createSubViewView", &W::createSubViewView)
        ]
    ];
}

void RegisterWebViewScriptApi()
{
    SetScriptApiBlock(ScriptApiBlock::WebView, &KelmWebView::RegisterNamespace);
}
} // namespace KelmScripting
