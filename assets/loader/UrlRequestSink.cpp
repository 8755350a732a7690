/*
 * Turns each URL request record into a loader and processor pair and gives it to the asynchronous
 * loader. The destination is checked before anything is allocated, so a refused download leaves
 * nothing to release. Everything the transfer needs is set on the processor before the pair is
 * handed over, because a worker may run it from that moment. Synchronous requests are run and
 * freed here, the others are queued. One static sink object serves them all while it is
 * registered.
 */
#include "assets/loader/UrlRequestSink.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/UrlRequest.h"
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELUrlRequest.h"
#include "qel/runtime/QELObjectProxy.h"
#include "util/Logger.h"

namespace KelmEngine
{
namespace
{
/** Turns request records into URL work items of the asynchronous loader. */
class CLoaderUrlRequestSink : public QEL::IQELUrlRequestSink
{
public:
	bool AppendURLRequest(QEL::QELUrlRequestRecord& r) override
	{
		// a download lands only where scripts may write
		if (!r.destination.empty() && !KelmScripting::KelmIO::IsScriptWritablePath(r.destination.c_str()))
		{
			CLogger::GetSingleton().WriteFormated("warning: download of %s refused: destination %s is not writable\n", QEL::QELRedactUrl(r.url).c_str(), r.destination.c_str());
			return false;
		}
		auto* loader = new CUrlLoader(r.url);
		auto* processor = new CUrlProcessor(r.url, r.callback);
		for (const std::string& line : r.headers)
			processor->AppendHTTPHeader(line.c_str());
		// The flag decides, not the length: a body of zero bytes is still passed on as a body.
		if (r.hasBody)
			processor->CopyRequestData(r.body.data(), (int)r.body.size());
		for (const QEL::QELUrlFormPart& part : r.form)
		{
			// file parts always carry their bytes (possibly none), never a disk file
			if (part.isFile)
				processor->AppendFormParam(part.name.c_str(), part.contentType.empty() ? nullptr : part.contentType.c_str(),
					part.fileName.c_str(), part.value.data(), (int)part.value.size(), true);
			else
				processor->AppendFormParam(part.name.c_str(), part.value.c_str());
		}
		if (r.options)
			*processor->GetOptions() = std::move(*r.options); // the worker alone holds the table now
		if (!r.destination.empty())
			processor->SetSaveToFile(r.destination.c_str());
		processor->SetTimeOut(r.timeoutMs);
		processor->SetForbidReuse(r.forbidReuse);
		processor->SetEnableProgressUpdate(r.progress);
		if (r.headersOnly)
			processor->SetHeadersOnly();
		CAsyncLoader& asyncLoader = CAsyncLoader::GetSingleton();
		if (r.synchronous)
		{
			// Without postCallback the callback code runs directly in its state during this call.
			processor->SetSyncCallbackMode(!r.postCallback);
			processor->SetEnableProgressUpdate(false);
			asyncLoader.RunWorkItem(loader, processor, nullptr, nullptr);
			// The pair was never queued, so the loader does not own it and both halves are freed
			// here.
			delete loader;
			delete processor;
			return true;
		}
		return asyncLoader.AddWorkItem(loader, processor, nullptr, nullptr, r.queue) == 0;
	}
};

CLoaderUrlRequestSink s_loaderUrlSink;
} // namespace

void RegisterUrlRequestSink() { QEL::SetQELUrlRequestSink(&s_loaderUrlSink); }

void UnregisterUrlRequestSink()
{
	// Only this sink is taken out; one that was registered over it stays in place.
	if (QEL::GetQELUrlRequestSink() == &s_loaderUrlSink)
		QEL::SetQELUrlRequestSink(nullptr);
}
} // namespace KelmEngine
