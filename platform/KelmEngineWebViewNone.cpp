// Web views in a build without WebKitGTK: views are registered but have no
// platform part, so every operation does nothing.
#include "platform/KelmEngineWebView.h"

#include "platform/WebViewRegistry.h"

namespace KelmEngine
{
    // Empty because there is no native window to hold handles for; the type carries no state here.
    struct WebViewWindowController
    {
    };

    bool KelmEngineWebView::PumpEvents() { return false; }
    void KelmEngineWebView::_createWebView(int, int, int, int) {}
    // The one member here with a side effect: it takes the view's id out of the registry, so the
    // registration does not outlive the object.
    KelmEngineWebView::~KelmEngineWebView() { WebViewRegistry::Unregister(m_id); }
    void KelmEngineWebView::OnCloseCallback() {}
    // Answers true at once, so a loop that runs until the window should close ends instead of
    // waiting for a window that does not exist.
    bool KelmEngineWebView::windowShouldClose() { return true; }
    void KelmEngineWebView::loadUrl(const std::string&, bool) {}
    void KelmEngineWebView::loadHtml(const std::string&, const std::string&) {}
    void KelmEngineWebView::setAlpha(float) {}
    void KelmEngineWebView::setVisible(bool) {}
    void KelmEngineWebView::Refresh() {}
    void KelmEngineWebView::move(int, int) {}
    void KelmEngineWebView::resize(int, int) {}
    void KelmEngineWebView::activate(const std::string&, const std::string&) {}
    void KelmEngineWebView::evaluateScript(const std::string&) {}
    void KelmEngineWebView::openWebView(const std::string&) {}
}
