#pragma once
// The request seam below the asset layer: scripts' URL requests and the
// runtime's downloads are described as plain records and handed to the
// registered sink (the asset layer's asynchronous loader). Without a sink
// no request is made.
#include <memory>
#include <string>
#include <vector>

namespace QEL
{
class QELObjectProxy;

/** One form part: a field (name and text) or a file part carrying bytes. */
struct QELUrlFormPart
{
	std::string name;
	std::string value;       // field text, or the file part's bytes
	std::string fileName;    // non-empty: a file part with this file name
	std::string contentType;
	bool isFile = false;
};

/** Everything one request needs; filled by its creator, read by the sink. */
struct QELUrlRequestRecord
{
	std::string url;
	std::vector<std::string> headers;   // whole header lines
	std::string body;                   // post fields
	bool hasBody = false;
	std::vector<QELUrlFormPart> form;
	std::shared_ptr<QELObjectProxy> options; // "CURLOPT_..." keys, or null
	std::string callback;               // "(state)code" text; empty: no messages
	int timeoutMs = 15000;
	bool headersOnly = false;
	bool forbidReuse = false;
	bool progress = true;
	/** Run at once on the calling thread, callback code included. */
	bool synchronous = false;
	/** With synchronous: post the callback to its state instead of running it here. */
	bool postCallback = false;
	std::string destination;            // save the body to this file; empty: memory
	int queue = 2;
};

class IQELUrlRequestSink
{
public:
	virtual ~IQELUrlRequestSink() = default;
	/** Queues (or, when synchronous, runs) the request; false when refused. */
	virtual bool AppendURLRequest(QELUrlRequestRecord& request) = 0;
};

/** The sink (not owned); null removes it. */
void SetQELUrlRequestSink(IQELUrlRequestSink* sink);
IQELUrlRequestSink* GetQELUrlRequestSink();
} // namespace QEL
