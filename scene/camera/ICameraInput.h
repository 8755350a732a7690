#pragma once

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	/** One input event of the frame: its raw event id and parameter (the wheel
	* delta of wheel events; for key events bit 7 set means the key went down). */
	struct CameraInputEvent
	{
		int nRawEvent;
		uint32_t nParam;
	};

	/** What the auto camera reads of the GUI root's input each frame: the
	* virtual keyboard (engine key codes), the virtual mouse and the frame's
	* event list. The GUI registers it; without one the camera sees no keyboard
	* and no mouse. Main thread only. */
	class ICameraInput
	{
	public:
		virtual ~ICameraInput() = default;

		virtual bool HasKeyboard() = 0;
		virtual bool IsKeyPressed(int nKey) = 0;
		/** The GUI consumed the keyboard this frame. */
		virtual bool IsKeyboardProcessed() = 0;

		virtual bool HasMouse() = 0;
		virtual int GetMouseXDeltaSteps() = 0;
		virtual int GetMouseYDeltaSteps() = 0;
		/** 0 the left button, 1 the right. */
		virtual bool IsButtonDown(int nButton) = 0;
		virtual void SetLock(bool bLock) = 0;
		virtual const std::vector<CameraInputEvent>& GetEvents() = 0;

		/** Registers the input (not owned); null removes it. */
		static void SetInstance(ICameraInput* pInput);
		static ICameraInput* GetInstance();
	};
}
