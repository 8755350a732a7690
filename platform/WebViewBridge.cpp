/*
 * Keeps the registry of web views, builds the scripts that connect a page with the engine, queues
 * page messages for the main QEL state and exposes view operations as attribute fields. A page's
 * message is counted by the gate from BuildPageScript and, once handed to DeliverPageMessage, must
 * name a public file and fit the view's room before it is queued. BuildRoomScript makes the call
 * that gives its cost back to the page, so PageCost has to count as the gate does and both scripts
 * need the same token. In the other direction, BuildReceiveScript carries a message into the page.
 */
#include "platform/KelmEngineWebView.h"

#include "app/RuntimeServices.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "platform/WebViewRegistry.h"
#include "qel/net/QELDispatcher.h"
#include "qel/net/QELNetCommon.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace KelmEngine
{
    // ---------------------------------------------------------------------------
    // registry

    namespace
    {
        // Holds the views without owning them: Unregister only removes the entry. A view has to be
        // unregistered before it is deleted, or Find would return a dangling pointer.
        std::unordered_map<std::string, KelmEngineWebView*> s_registry;
        // Ids start at 0 and are not reused after Unregister, so a stale id finds nothing rather
        // than a newer view.
        int s_nextId = 0;
        int s_shellViewId = 0;
        // 0 is a valid view id, so this flag, not the id, tells whether there is a shell view.
        bool s_shellViewOpened = false;
    }

    int WebViewRegistry::Register(KelmEngineWebView* view)
    {
        const int id = s_nextId++;
        s_registry[std::to_string(id)] = view;
        return id;
    }

    void WebViewRegistry::Unregister(int id)
    {
        s_registry.erase(std::to_string(id));
    }

    KelmEngineWebView* WebViewRegistry::Find(int id)
    {
        // Looks up with find, since operator[] would add a null entry for every unknown id.
        auto it = s_registry.find(std::to_string(id));
        return it == s_registry.end() ? nullptr : it->second;
    }

    bool WebViewRegistry::GetShellView(int& id)
    {
        // The id is written even when the result is false, and is then 0. Callers must test the
        // result before using it.
        id = s_shellViewId;
        return s_shellViewOpened;
    }

    void WebViewRegistry::SetShellView(int id)
    {
        s_shellViewId = id;
        s_shellViewOpened = true;
    }

    // Forgets only which view is the shell; the view itself stays registered and alive.
    void WebViewRegistry::ResetShellView()
    {
        s_shellViewOpened = false;
        s_shellViewId = 0;
    }

    KelmEngineWebView* KelmEngineWebView::getWebViewByIndex(int id)
    {
        return WebViewRegistry::Find(id);
    }

    void KelmEngineWebView::ResetShellView()
    {
        WebViewRegistry::ResetShellView();
    }

    KelmEngineWebView* KelmEngineWebView::createWebView(int x, int y, int width, int height)
    {
        auto* view = new KelmEngineWebView();
        // Registered before _createWebView runs, so the view already has its id and can be found
        // by it while it is being set up.
        view->m_id = WebViewRegistry::Register(view);
        view->_createWebView(x, y, width, height);
        return view;
    }

    IKelmWebView* IKelmWebView::createWebView(int x, int y, int width, int height)
    {
        return KelmEngineWebView::createWebView(x, y, width, height);
    }

    // A sub view is made in the same way as any other view; the two factories differ only in name.
    IKelmWebView* IKelmWebView::createSubViewView(int x, int y, int width, int height)
    {
        return KelmEngineWebView::createWebView(x, y, width, height);
    }

    // ---------------------------------------------------------------------------
    // bridge helpers

    std::string WebViewBridge::EncodeURL(const std::string& url)
    {
        // The percent sign is in this set, so the function expects a URL that is not encoded yet:
        // "a b" becomes "a%20b", while "a%20b" becomes "a%2520b". Bytes outside ASCII are copied
        // unchanged.
        static const char* escaped = "`%^{}\"[]|\\<> ";
        std::string out;
        out.reserve(url.size());
        for (char c : url)
        {
            // strchr also matches the terminating zero of the set, so a zero byte has to be ruled
            // out first or it would be escaped too.
            if (c != '\0' && std::strchr(escaped, c))
            {
                char buf[4];
                std::snprintf(buf, sizeof(buf), "%%%02X", static_cast<unsigned char>(c));
                out += buf;
            }
            else
                out += c;
        }
        return out;
    }

    // Wraps the message in a Lua assignment: hi becomes msg={msg="hi"}. The text is run as code on
    // the receiving side, so the message must go in as a quoted literal; pasted in raw, a quote in
    // it would end the string and the rest would be read as Lua.
    std::string WebViewBridge::BuildMessageText(const std::string& msg)
    {
        std::string text = "msg={msg=";
        AppendLuaStringLiteral(text, msg);
        text += "}";
        return text;
    }

    // The host is looked up by a name made from the view's id, so all messages of one view count
    // against the same room. Returns 0 when the message is queued, 8 when the file is not public,
    // -1 when there is no main state, and otherwise the queue's refusal code. The Release matches
    // the Get and must follow the last use of the host.
    int WebViewBridge::DeliverPageMessage(const std::string& filename, const std::string& msg, int viewId)
    {
        // What a page posts counts as a peer's message does, against a cap of
        // the pages' own: each view is a host with its part of the cap and of
        // the main state's queue, and its refusals are logged within a bound.
        QEL::QELPeerHost* host = QEL::QELPeerHost::Get("web view " + std::to_string(viewId), QEL::QELPeerHost::Page);
        const int r = DeliverFromPage(*host, filename, msg);
        host->Release();
        return r;
    }

    // Uses the same host name and kind as DeliverPageMessage; with another name it would report
    // the room of a different host.
    int64_t WebViewBridge::ViewRoom(int viewId)
    {
        QEL::QELPeerHost* host = QEL::QELPeerHost::Get("web view " + std::to_string(viewId), QEL::QELPeerHost::Page);
        const int64_t room = host->Room();
        host->Release();
        return room;
    }

    // The script takes the handler's own postMessage before replacing it, since the gate still
    // sends through it. It has to run before the page's scripts, which could otherwise keep the
    // original method. The wrapper gives true when posted, false when refused and undefined when
    // filename or msg is not a string. Its byte count starts from the UTF-16 length and adds the
    // rest: a character of two UTF-8 bytes adds 1, one of three adds 2, and a surrogate pair,
    // already counted as 2, adds 2 to make 4.
    std::string WebViewBridge::BuildPageScript(const std::string& token, int64_t room)
    {
        // The view's room and the token live in the top frame's closure: the
        // page sees neither. Every frame of the page posts through that one
        // gate, so its frames share the view's room; a frame that cannot
        // reach the gate (of another origin than the page) posts nothing. A
        // message costs what the engine holds of it: 64 and both texts in
        // UTF-8. The wrapper takes the place of postMessage on the handler's
        // prototype, so the handler's own method is not reached past it.
        return "(function () {\n"
               "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
               "  var handler = handlers && handlers.activate;\n"
               "  var proto = handler && Object.getPrototypeOf(handler);\n"
               "  var post = proto && proto.postMessage;\n"
               "  if (typeof post !== 'function') return;\n"
               "  var gate, top = false;\n"
               "  try { top = window === window.top; } catch (e) {}\n"
               "  if (top) {\n"
               "    var token = " + ToJSStringLiteral(token) + ", room = " + std::to_string(room < 0 ? 0 : room) + ", posted = 0;\n"
               "    var bytes = function (text, quoted) {\n"
               "      var n = text.length;\n"
               "      for (var i = 0; i < text.length; i++) {\n"
               "        var c = text.charCodeAt(i);\n"
               "        if (c >= 0x80) n += c < 0x800 ? 1 : (c >= 0xD800 && c < 0xDC00 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xFC00) === 0xDC00) ? (i++, 2) : 2;\n"
               "        else if (quoted && (c < 0x20 || c === 0x7F || c === 0x22 || c === 0x5C)) n += c === 0x0A || c === 0x0D || c === 0x22 || c === 0x5C ? 1 : 3;\n"
               "      }\n"
               "      return n;\n"
               "    };\n"
               "    gate = function (file, msg) {\n"
               "      // each UTF-16 unit takes a byte at least: what cannot fit is refused without a count\n"
               "      if (64 + file.length + msg.length > room - posted) return false;\n"
               "      var cost = 64 + bytes(file, false) + bytes(msg, true);\n"
               "      if (cost > room - posted) return false;\n"
               "      posted += cost;\n"
               "      post.call(handler, {filename: file, msg: msg});\n"
               "      return true;\n"
               "    };\n"
               "    Object.defineProperty(window, '__kelmBridgeGate', {value: gate, writable: false, configurable: false});\n"
               "    Object.defineProperty(window, '__kelmBridgeRoom', {value: function (t, cost, now) {\n"
               "      if (t !== token) return;\n"
               "      posted = Math.max(0, posted - cost);\n"
               "      room = now;\n"
               "    }, writable: false, configurable: false});\n"
               "  } else {\n"
               "    try { gate = window.top.__kelmBridgeGate; } catch (e) { gate = undefined; }\n"
               "    if (typeof gate !== 'function') gate = function () { return false; };\n"
               "  }\n"
               "  var bounded = function postMessage(body) {\n"
               "    var file = body && body.filename, msg = body && body.msg;\n"
               "    if (typeof file !== 'string' || typeof msg !== 'string') return undefined;\n"
               "    return gate(file, msg);\n"
               "  };\n"
               "  Object.defineProperty(proto, 'postMessage', {value: bounded, writable: false, configurable: false, enumerable: true});\n"
               "})();\n";
    }

    // Must give the same number as the page's gate, or the page's idea of its room drifts from the
    // engine's with each message. For the file a.lua and a message of h, i and a double quote, the
    // cost is 64 + 5 + 4 = 73, because the quote takes a backslash.
    int64_t WebViewBridge::PageCost(const std::string& filename, const std::string& msg)
    {
        // the bytes the engine holds of the texts: the file's UTF-8 and the
        // message's as a quoted literal in the message text (without its quotes)
        int64_t quoted = 0;
        // Other control characters count 4, a backslash and three digits. Bytes from 0x80 up count
        // 1 each, as the text is already UTF-8; the script reaches the same sum from UTF-16 units.
        for (unsigned char c : msg)
            quoted += c == '\\' || c == '"' || c == '\n' || c == '\r' ? 2 : c < 0x20 || c == 0x7F ? 4 : 1;
        return 64 + (int64_t)filename.size() + quoted;
    }

    // Registers the waiter only if messages of this view are waiting in the main state's queue.
    // False means that nothing was registered, either because the queue holds none of them or
    // because there is no main state, so the caller must not count on being woken.
    bool WebViewBridge::WatchRoom(int viewId, const std::weak_ptr<QEL::IQELQueueWaiter>& waiter)
    {
        QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
        QEL::CQELRuntimeState_ptr state = runtime ? runtime->GetMainRuntimeState() : nullptr;
        if (!state)
            return false;
        QEL::QELPeerHost* host = QEL::QELPeerHost::Get("web view " + std::to_string(viewId), QEL::QELPeerHost::Page);
        QEL::QELHostQueue& place = host->QueueOf(state.get());
        const bool waiting = place.Waiting() > 0;
        if (waiting)
            place.Wait(waiter);
        // The place is a reference obtained from the host, so the host is released only after its
        // last use.
        host->Release();
        return waiting;
    }

    // For a cost of 73 and a room of 1000, the page takes 73 off what it has posted and sets its
    // room to 1000. The leading test makes the script do nothing in a page where the gate was not
    // installed. The token must be the one given to BuildPageScript, since the page ignores a call
    // with any other. A negative room is sent as 0, as it is there.
    std::string WebViewBridge::BuildRoomScript(const std::string& token, int64_t cost, int64_t room)
    {
        return "window.__kelmBridgeRoom && window.__kelmBridgeRoom(" + ToJSStringLiteral(token) + "," + std::to_string(cost) + "," +
               std::to_string(room < 0 ? 0 : room) + ");";
    }

    // Checks in order of cost: the file name, then the main state, then the size, and only then is
    // the message text built and queued. A refusal at any step leaves the queue untouched.
    int WebViewBridge::DeliverFromPage(QEL::QELPeerHost& host, const std::string& filename, const std::string& msg)
    {
        // A page could name any file, also one it has just downloaded: only the
        // files the application declared public are reachable.
        std::string publicFile;
        // From here on the name found by the lookup is used, not the one the page sent.
        if (!FindPublicFile(filename, publicFile))
        {
            // The message is refused either way; LogRefusal decides only whether the refusal is
            // also logged, so a page that keeps posting cannot flood the log.
            if (host.LogRefusal())
                CLogger::GetSingleton().WriteFormated("warning: a web page may only activate public files; refused\n");
            return 8;
        }
        QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
        QEL::CQELRuntimeState_ptr state = runtime ? runtime->GetMainRuntimeState() : nullptr;
        // The runtime or its main state may not exist, for instance before start-up has finished.
        // This case returns without a log entry.
        if (!state)
            return -1;
        // the text is no shorter than the message: a large one past the view's
        // room is refused before it is made
        const bool pastRoom = msg.size() > QEL::QELMessage::KeptCodeBytes && (int64_t)msg.size() > host.Room();
        // An oversized message gets the same code the queue uses for its memory cap, so callers
        // and the log below treat both alike. Messages up to KeptCodeBytes skip the early test and
        // are left to the queue's own check.
        const int r = pastRoom ? QEL::QEL_MemoryCapReached : QEL::QELQueueFromOutside(host, state, publicFile, BuildMessageText(msg));
        // The result is tested first, so a delivered message never asks LogRefusal and does not
        // use up its bound.
        if (r != 0 && host.LogRefusal())
        {
            if (r == QEL::QEL_MemoryCapReached)
                CLogger::GetSingleton().WriteFormated("warning: message from %s to %s is refused: the messages of web pages that wait hold as many bytes as they may\n",
                    host.Name().c_str(), publicFile.c_str());
            else
                CLogger::GetSingleton().WriteFormated("warning: message from %s to %s is refused: its part of the queue of state %s is full\n",
                    host.Name().c_str(), publicFile.c_str(), state->GetName().c_str());
        }
        return r;
    }

    // Builds a double-quoted literal that can be pasted into a script. Angle brackets are escaped
    // as well, so that "</script>" inside the text cannot end a script element if the script is
    // placed in HTML. Other bytes from 0x80 up are copied, so the result is UTF-8 when the input
    // is.
    std::string WebViewBridge::ToJSStringLiteral(const std::string& text)
    {
        std::string out = "\"";
        for (size_t i = 0; i < text.size(); ++i)
        {
            // Where char is signed, bytes from 0x80 up would be negative and would pass the "below
            // 0x20" test, which would break every multi-byte character.
            const unsigned char c = static_cast<unsigned char>(text[i]);
            switch (c)
            {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '<': out += "\\u003C"; break;
            case '>': out += "\\u003E"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\u%04X", c);
                    out += buf;
                }
                else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                    (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
                {
                    // U+2028 and U+2029 end a line in older script engines.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // The character takes three bytes; the loop's own step skips the third. A
                    // sequence cut off at the end of the text fails the length test above and is
                    // copied byte by byte.
                    i += 2;
                }
                else
                    out += char(c);
            }
        }
        out += "\"";
        return out;
    }

    // Gives, for example, window.QEL.receive("a.lua","hi"); with both texts as literals. The page
    // must have defined window.QEL by then: unlike the room script, this one does not test first
    // and would throw.
    std::string WebViewBridge::BuildReceiveScript(const std::string& filename, const std::string& msg)
    {
        return "window.QEL.receive(" + ToJSStringLiteral(filename) + "," + ToJSStringLiteral(msg) + ");";
    }

    // ---------------------------------------------------------------------------
    // attribute fields

    int IKelmWebView::loadUrl_s(IAttributeFields* obj, const char* url)
    {
        // Assigning the field loads the page at once, and a null value loads the empty URL. The
        // cast is unchecked here and in the handlers below, so the object has to be an
        // IKelmWebView; InstallFields adds these handlers to this class's own fields. Each handler
        // returns 0 whatever the view did.
        static_cast<IKelmWebView*>(obj)->loadUrl(url ? url : "", false);
        return 0;
    }

    int IKelmWebView::setAlpha_s(IAttributeFields* obj, float alpha)
    {
        static_cast<IKelmWebView*>(obj)->setAlpha(alpha);
        return 0;
    }

    int IKelmWebView::setVisible_s(IAttributeFields* obj, bool visible)
    {
        static_cast<IKelmWebView*>(obj)->setVisible(visible);
        return 0;
    }

    int IKelmWebView::SetHideViewWhenClickBack_s(IAttributeFields* obj, bool value)
    {
        static_cast<IKelmWebView*>(obj)->SetHideViewWhenClickBack(value);
        return 0;
    }

    int IKelmWebView::SetIgnoreCloseWhenClickBack_s(IAttributeFields* obj, bool value)
    {
        static_cast<IKelmWebView*>(obj)->SetIgnoreCloseWhenClickBack(value);
        return 0;
    }

    int IKelmWebView::SetCloseWhenClickBackground_s(IAttributeFields* obj, bool value)
    {
        static_cast<IKelmWebView*>(obj)->SetCloseWhenClickBackground(value);
        return 0;
    }

    // Has no value parameter, which is why it is registered as FieldType_void.
    int IKelmWebView::Refresh_s(IAttributeFields* obj)
    {
        static_cast<IKelmWebView*>(obj)->Refresh();
        return 0;
    }

    int IKelmWebView::hideCloseButton_s(IAttributeFields* obj, bool hide)
    {
        static_cast<IKelmWebView*>(obj)->hideCloseButton(hide);
        return 0;
    }

    int IKelmWebView::bringToTop_s(IAttributeFields* obj)
    {
        static_cast<IKelmWebView*>(obj)->bringToTop();
        return 0;
    }

    // The attribute system passes floats while the view takes whole positions, so fractions are
    // cut toward zero: 10.9 becomes 10 and -0.5 becomes 0. resize_s does the same with sizes.
    int IKelmWebView::move_s(IAttributeFields* obj, float x, float y)
    {
        static_cast<IKelmWebView*>(obj)->move(int(x), int(y));
        return 0;
    }

    int IKelmWebView::resize_s(IAttributeFields* obj, float width, float height)
    {
        static_cast<IKelmWebView*>(obj)->resize(int(width), int(height));
        return 0;
    }

    // Packs two arguments into one string field, split at the first semicolon only:
    // "a.lua;x=1;y=2" gives the file "a.lua" and the message "x=1;y=2". Without a semicolon the
    // whole text is the file and the message is empty. A file name therefore cannot contain a
    // semicolon, but a message can.
    int IKelmWebView::activate_s(IAttributeFields* obj, const char* text)
    {
        const std::string value = text ? text : "";
        const size_t sep = value.find(';');
        if (sep == std::string::npos)
            static_cast<IKelmWebView*>(obj)->activate(value, std::string());
        else
            static_cast<IKelmWebView*>(obj)->activate(value.substr(0, sep), value.substr(sep + 1));
        return 0;
    }

    // The base class installs its fields first, and bOverride is passed on unchanged to it and to
    // each field added here. The field type must agree with the parameters of its handler, as
    // FieldType_Float_Float does with the two floats of move_s; a new field needs both changed
    // together.
    int IKelmWebView::InstallFields(CAttributeClass* pClass, bool bOverride)
    {
        IAttributeFields::InstallFields(pClass, bOverride);
        pClass->AddField("Url", FieldType_String, loadUrl_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("Alpha", FieldType_Float, setAlpha_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("Visible", FieldType_Bool, setVisible_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("HideViewWhenClickBack", FieldType_Bool, SetHideViewWhenClickBack_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("IgnoreCloseWhenClickBack", FieldType_Bool, SetIgnoreCloseWhenClickBack_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("CloseWhenClickBackground", FieldType_Bool, SetCloseWhenClickBackground_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("Refresh", FieldType_void, Refresh_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("HideCloseButton", FieldType_Bool, hideCloseButton_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("bringToTop", FieldType_void, bringToTop_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("move", FieldType_Float_Float, move_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("resize", FieldType_Float_Float, resize_s, nullptr, nullptr, nullptr, bOverride);
        pClass->AddField("Activate", FieldType_String, activate_s, nullptr, nullptr, nullptr, bOverride);
        return 0;
    }
}
