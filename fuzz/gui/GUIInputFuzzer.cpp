// Window input of any value (mouse moves, buttons, wheel steps, keys, typed characters,
// input-method texts, touches and the backing scale) handed to the GUI through the window's
// input receiver, over a tree holding every control type, with frames of HandleUserInput
// and AdvanceGUI drawn on a paint engine that only counts what it is asked to draw.
#include "fuzz/FuzzBytes.h"

#include "app/DeviceMouseEvent.h"
#include "app/Event.h"
#include "app/IGUIRoot.h"
#include "core/ObjectDrag.h"
#include "core/ObjectManager.h"
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIIMEEditBox.h"
#include "gui/GUIListBox.h"
#include "gui/GUIRoot.h"
#include "gui/GUIRootFace.h"
#include "gui/GUIScrollBar.h"
#include "gui/GUISlider.h"
#include "gui/GUIText.h"
#include "painter/PaintEngine.h"
#include "platform/InputReceiver.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace KelmEngine;

namespace
{
	/** Draws nothing; counts the requests so the draw path runs to its end. */
	class CountingEngine : public CPaintEngine
	{
	public:
		bool begin(CPaintDevice*) override { return true; }
		bool end() override { return true; }
		void updateState(const CPaintEngineState&) override {}
		void drawPixmap(const QRectF&, TextureEntity*, const QRectF&) override { ++draws; }
		int DrawRect(const tagRECT*, Color, float) override { return ++draws, 0; }
		int DrawQuad(TextureEntity*, const tagRECT*, const Vector3*, const Vector3*, Color) override { return ++draws, 0; }
		int drawText(SpriteFontEntity*, const char*, int, tagRECT*, uint32_t, uint32_t) override { return ++draws, 0; }
		int drawText(SpriteFontEntity*, const char16_t*, int, tagRECT*, uint32_t, uint32_t) override { return ++draws, 0; }
		size_t draws = 0;
	};

	template <class T>
	T* Add(CGUIRoot* root, CGUIBase* parent, const char* name, int x, int y, int w, int h, std::vector<CGUIBase*>& all)
	{
		T* control = new T();
		control->InitObject(name, "_lt", x, y, w, h);
		root->AttachGUIElement(parent, control);
		all.push_back(control);
		return control;
	}

	/** A container with one control of each kind, a second top-level button and a list. */
	std::vector<CGUIBase*> BuildTree(CGUIRoot* root)
	{
		std::vector<CGUIBase*> all;
		auto* box = Add<CGUIContainer>(root, nullptr, "box", 10, 10, 300, 300, all);
		Add<CGUIButton>(root, box, "ok", 5, 5, 60, 20, all);
		Add<CGUIText>(root, box, "label", 70, 5, 100, 20, all)->SetTextA("label");
		Add<CGUIEditBox>(root, box, "edit", 5, 30, 150, 22, all)->SetTextA("edit");
		Add<CGUIIMEEditBox>(root, box, "ime", 5, 56, 150, 22, all);
		auto* list = Add<CGUIListBox>(root, box, "list", 5, 82, 150, 80, all);
		for (const char* row : {"alpha", "b\xC3\xA9ta", "\xE4\xB8\xAD\xE6\x96\x87"})
			list->AddTextItemA(row);
		Add<CGUIScrollBar>(root, box, "bar", 160, 30, 16, 130, all);
		Add<CGUISlider>(root, box, "slider", 5, 170, 150, 16, all);
		Add<CGUIButton>(root, nullptr, "top", 320, 10, 60, 20, all);
		root->UpdateRects();
		return all;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KelmFuzz::FuzzBytes bytes(data, size);
	static const bool registered = (RegisterGUILayer(), true);
	(void)registered;
	std::unique_ptr<IGUIRoot> face(IGUIRoot::Create());
	IInputReceiver* receiver = IInputReceiver::GetInstance();
	CGUIRoot* root = CGUIRoot::GetInstance();
	auto engine = std::make_unique<CountingEngine>();
	root->SetPaintEngine(std::move(engine));
	face->UpdateViewport(0, 0, 640, 480, true);
	const std::vector<CGUIBase*> controls = BuildTree(root);

	while (!bytes.Empty())
	{
		const uint8_t op = bytes.Get<uint8_t>();
		switch (op % 11)
		{
		case 0:
			receiver->PushMouseEvent(std::make_shared<DeviceMouseMoveEvent>(bytes.Get<int16_t>(), bytes.Get<int16_t>()));
			break;
		case 1:
		{
			const int button = bytes.Get<int8_t>(), state = bytes.Get<uint8_t>() & 1;
			receiver->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(button, state, bytes.Get<int16_t>(), bytes.Get<int16_t>()));
			break;
		}
		case 2:
			receiver->PushMouseEvent(std::make_shared<DeviceMouseWheelEvent>(bytes.Get<int32_t>()));
			break;
		case 3:
			receiver->SendKeyDownEvent(bytes.Get<int32_t>());
			break;
		case 4:
			receiver->SendKeyUpEvent(bytes.Get<int32_t>());
			break;
		case 5:
			receiver->SendCharToKeyFocus(bytes.Get<char16_t>());
			break;
		case 6:
			receiver->SendInputMethodText(bytes.Text());
			break;
		case 7:
		{
			const auto type = static_cast<TouchEventMsgType>(bytes.Get<uint8_t>() % 6);
			const int id = bytes.Get<uint8_t>() % 4;
			const float x = bytes.Get<int16_t>(), y = bytes.Get<int16_t>();
			receiver->HandleTouchEvent(TouchEvent(IEvent::EVENT_TOUCH, type, id, x, y, bytes.Get<uint16_t>()));
			break;
		}
		case 8:
			face->HandleUserInput();
			face->AdvanceGUI(static_cast<float>(bytes.Get<uint8_t>()) / 100.f);
			face->GetScripts().clear();
			break;
		case 9:
			controls[bytes.Count(controls.size())]->Focus();
			break;
		default:
		{
			const float scale = 0.25f + static_cast<float>(bytes.Get<uint8_t>()) / 64.f;
			receiver->SetUIScale(scale, scale);
			break;
		}
		}
	}
	face->HandleUserInput();
	face->AdvanceGUI(0.f);
	face.reset();
	// the control templates go with the root, before the type tables they use are destroyed at exit
	CObjectManager::GetSingleton().Finalize();
	IObjectDrag::DraggingObject.init();
	return 0;
}
