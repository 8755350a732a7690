#pragma once
// The script namespace WebView and its handle class KelmWebView: native web
// views over the render window that scripts open, load pages into, send
// messages to and close. Pages answer through the platform's script-message
// bridge, which delivers their messages as data to public files.
//
// Main thread only: the views live on the main thread's GTK loop. The namespace
// is declared so: every entry called from a state on its own thread raises
// "WebView.<entry>: main thread only" ("KelmWebView.<method>" for methods).
#include "KelmScriptBindings/KelmAttributeObject.h"

#include <memory>
#include <string>

struct lua_State;

namespace KelmEngine
{
class IKelmWebView;
}

namespace KelmScripting
{
/// The one counted reference to a view that all copies of a handle share.
struct KelmWebViewRef;

/// A script's handle of one web view. Copies share one reference: emptying
/// any copy (closeAndRelease, or the user closing the view's window) empties
/// them all; the view is destroyed when that reference goes, or when the last
/// copy is collected. Every method does nothing on an empty handle.
class KelmWebView
{
public:
    KelmWebView() = default;
    /// Takes the first reference to a view (null: an empty handle) and
    /// installs the close listener that empties the handle.
    explicit KelmWebView(KelmEngine::IKelmWebView* view);

    /// The view as an attribute object; an empty handle once the view is gone.
    KelmAttributeObject GetAttributeObject() const;
    void loadUrl(const std::string& url);
    /// A true flag loads the page past the local cache.
    void loadUrlWithFlag(const std::string& url, bool ignoreCache);
    /// The page's window.QEL.receive gets the file name and the message text.
    void activate(const std::string& filename, const std::string& msg);
    /// Empties the handle and every copy of it; drops the view's reference.
    void closeAndRelease();

    /// The view while the handle holds it, else null.
    KelmEngine::IKelmWebView* get() const;

    static KelmWebView createWebView(int x, int y, int width, int height);
    static KelmWebView createSubViewView(int x, int y, int width, int height);

    /// Registers the namespace WebView in a scripting state.
    static void RegisterNamespace(lua_State* L);

private:
    std::shared_ptr<KelmWebViewRef> m_ref;
};

/// Fills the WebView slot of the script API; called once at start-up.
void RegisterWebViewScriptApi();
} // namespace KelmScripting
