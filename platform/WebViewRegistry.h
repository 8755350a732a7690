#pragma once

#include <string>

namespace KelmEngine
{
    class KelmEngineWebView;

    /** The process-wide registry of web views by the decimal text of their id. */
    namespace WebViewRegistry
    {
        /** The next id (counting up from 0) for a new view, registered under it. */
        int Register(KelmEngineWebView* view);
        void Unregister(int id);
        KelmEngineWebView* Find(int id);

        /** The shell's view id and whether it was opened. */
        bool GetShellView(int& id);
        void SetShellView(int id);
        void ResetShellView();
    }
}
