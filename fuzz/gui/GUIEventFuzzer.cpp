// Raw GUI messages of any id, parameter, time and position through the event interpreter,
// with the virtual devices' buttons and buffered keys taken from the input, then key
// gathering under every option.
#include "fuzz/FuzzBytes.h"

#include "core/ObjectDrag.h"
#include "gui/event/GUIEvent.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace KelmEngine;

namespace
{
	class FuzzOwner : public IObjectDrag
	{
	public:
		// A point counts as on the object when x and y have equal parity: (3,5) gives 6 and hits,
		// (3,4) gives 7 and misses.
		bool IsOnObject(int x, int y, int) override { return ((x ^ y) & 1) == 0; }
	};

	class FuzzDevices : public IGUIEventDevices
	{
	public:
		bool IsKeyPressed(int key) override { return (key & 3) != 0; }
		// The mask keeps the shift within the eight bits: with buttons at 5, button 2 is down and
		// button 1 is not.
		bool IsButtonDown(int button) override { return (buttons >> (button & 7)) & 1; }
		// The pointer refers to the vector's own storage, so it holds only until another key is
		// added.
		int GetBufferedKeys(const KeyEventRecord** records) override
		{
			*records = keys.data();
			return static_cast<int>(keys.size());
		}
		uint8_t buttons = 0;
		std::vector<KeyEventRecord> keys;
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KelmFuzz::FuzzBytes bytes(data, size);
	static FuzzDevices devices;
	IGUIEventDevices::SetInstance(&devices);
	// The devices object is static and outlives a run; without this, keys of the previous input
	// would leak into the next.
	devices.keys.clear();
	FuzzOwner owner;
	owner.SetCandrag(bytes.Get<uint8_t>() & 1);
	CGUIEvent event;
	event.SetEventBinding(std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding()));
	event.SetBinding(&owner);
	while (!bytes.Empty())
	{
		const uint8_t kind = bytes.Get<uint8_t>();
		devices.buttons = bytes.Get<uint8_t>();
		if (kind % 8 == 0)
		{
			// Records pile up over the whole input, so each UpdateKey sees the earlier ones again;
			// the cap bounds that repeated work.
			if (devices.keys.size() < 2048)
				devices.keys.push_back(KeyEventRecord{bytes.Get<uint32_t>(), bytes.Get<uint8_t>(), bytes.Get<uint32_t>(), 0, 0});
			event.UpdateKey(bytes.Get<uint8_t>() & 7);
			// Has to come before the loop, which uses the count to index m_keyBuffer.
			if (event.m_nKeyCount > CGUIEvent::KeyBufferSize)
				std::abort();
			for (uint32_t i = 0; i < event.m_nKeyCount; ++i)
				CGUIEvent::GetChar(event.m_keyBuffer[i].event);
			continue;
		}
		tagMSG msg{};
		msg.hwnd = (kind & 0x10) ? reinterpret_cast<void*>(1) : nullptr;
		// mostly ids of the event table, sometimes any value
		const uint16_t id = bytes.Get<uint16_t>();
		// Without bit 0x20 the id wraps into 0..511, so 600 becomes 88.
		msg.message = (kind & 0x20) ? id : static_cast<uint32_t>(id % 512);
		msg.wParam = bytes.Get<uint32_t>();
		msg.lParam = bytes.Get<int32_t>();
		msg.time = bytes.Get<uint32_t>();
		msg.pt = tagPOINT{bytes.Get<int32_t>(), bytes.Get<int32_t>()};
		event.InterpretMessage(&msg);
		if (event.GetDragPhase() > 2)
			std::abort();
		event.GenerateMessage();
		if (kind & 0x40)
			event.Initialize();
	}
	// DraggingObject is static while owner dies on return, so it is reset before the next input.
	IObjectDrag::DraggingObject.init();
	IGUIEventDevices::SetInstance(nullptr);
	return 0;
}
