#pragma once

namespace KelmEngine
{
	class CPaintEngine;
	class CPainter;

	/** The metrics a painter asks of its device. */
	enum PaintDeviceMetric : int
	{
		PdmWidth = 1,
		PdmHeight = 2,
	};

	/** Anything the 2D painter can draw on: the GUI root, render targets. A device names the
	 * engine that paints it, its size, its UI scaling and where its viewport starts. Counts the
	 * painters active on it (at most one). */
	class CPaintDevice
	{
	public:
		CPaintDevice() = default;
		CPaintDevice(const CPaintDevice&) = delete;
		CPaintDevice& operator=(const CPaintDevice&) = delete;
		/** Logs a warning when a painter is still painting the device. */
		virtual ~CPaintDevice();

		virtual int devType() const { return 0; }
		/** The engine that paints this device, or none. */
		virtual CPaintEngine* paintEngine() const = 0;
		virtual float GetUIScalingX() const { return 1.f; }
		virtual float GetUIScalingY() const { return 1.f; }
		virtual float GetViewportLeft() const { return 0.f; }
		virtual float GetViewportTop() const { return 0.f; }
		/** Width (PdmWidth) and height (PdmHeight) in pixels; 0 for any other metric. */
		virtual int metric(PaintDeviceMetric metric) const { return 0; }
		virtual void initPainter(CPainter* painter) const {}
		virtual CPainter* sharedPainter() const { return nullptr; }

		bool paintingActive() const { return m_painters != 0; }
		int PainterCount() const { return m_painters; }

	private:
		friend class CPainter;
		int m_painters = 0;
	};
}
