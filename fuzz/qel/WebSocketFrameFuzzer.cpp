// Feeds arbitrary bytes to the WebSocket reader in chunks whose sizes come
// from the first byte's low six bits, as a connection would, and unmasks every frame.
#include "qel/net/QELNetCommon.h"
#include "qel/net/WebSocket.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	QEL::QELNetLimits::Get().maxFrameLength = 1 << 20;
	const std::size_t step = (std::size_t)(data[0] % 64) + 1;
	QEL::WebSocket::WebSocketReader reader;
	// a server's reader requires masks; bit 6 of the first byte lets the
	// unmasked frames of the corpus reach the payload states too
	reader.setRequireMask((data[0] & 0x40) == 0);
	for (std::size_t off = 1; off < size; off += step)
	{
		const std::size_t n = size - off < step ? size - off : step;
		QEL::WebSocket::ByteBuffer buf = QEL::WebSocket::WebSocketReader::load((const char*)data + off, (int)n);
		while (buf.bytesRemaining() > 0)
		{
			if (!reader.parseFrame(buf))
				return 0;
			if (reader.getStatus() == QEL::WebSocket::WebSocketReader::Status_Complete)
			{
				std::vector<char> payload;
				reader.getFrame().loadData(payload);
				reader.reset();
			}
		}
	}
	return 0;
}
