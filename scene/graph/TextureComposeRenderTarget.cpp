/*
 * Composes face and skin textures off screen from tinted layers. Queue hands a task to a composer
 * render target and returns the task's texture at once; its pixels arrive later, when Draw finds
 * the task's layers settled, paints them into the target and reads the target back into that
 * texture. Tasks pass from m_pendingTasks through m_readyTasks to m_finishedTasks, and the layers'
 * device objects are freed only when nothing is pending any more.
 */
#include "scene/graph/TextureComposeRenderTarget.h"

#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/ImageEntity.h"
#include "assets/TextureEntity.h"
#include "assets/model/CharFaceSkin.h"
#include "assets/world/KelmWorldAsset.h"
#include "painter/PaintDevice.h"
#include "painter/Painter.h"
#include "painter/QTransform.h"
#include "scene/graph/SceneObject.h"
#include "util/Logger.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		/** A layer is settled when its texture is loaded or its load failed; a failed
		* layer is left out instead of holding every later composition back. */
		bool IsSettled(TextureEntity* texture)
		{
			if (texture == nullptr || texture->IsLoaded())
				return true;
			return !texture->IsValid() || texture->GetState() == AssetEntity::ASSET_STATE_FAILED_TO_LOAD;
		}

		/** The whole texture as the source rectangle of a draw; empty when it has no GL texture. */
		QRectF WholeTexture(TextureEntity* texture)
		{
			GLTexture2D* gl = texture->GetTexture();
			return gl ? QRectF(0.f, 0.f, (float)gl->getPixelsWide(), (float)gl->getPixelsHigh()) : QRectF();
		}

		TextureEntity* LoadWorldTexture(const std::string& name)
		{
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			return assets != nullptr ? assets->LoadTexture(name, name) : nullptr;
		}
	}

	TextureComposeTask::TextureComposeTask(const std::string& name) : m_name(name) {}

	TextureComposeTask::~TextureComposeTask() = default;

	TextureEntity* TextureComposeTask::GetTexture()
	{
		if (!m_texture)
		{
			m_texture = LoadWorldTexture(m_name);
			if (m_texture && !m_texture->IsInitialized())
				m_texture->SetLocalFileName("");
		}
		return m_texture.get();
	}

	void TextureComposeTask::AddLayerTexture(const std::string& fileName)
	{
		// A null entry is stored for an empty name, so that m_layers[i] still matches
		// m_components[i] in the Paint methods.
		m_layers.emplace_back(fileName.empty() ? nullptr : LoadWorldTexture(fileName));
	}

	bool TextureComposeTask::IsAssetAllLoaded()
	{
		bool all = true;
		// IsSettled stands before the && so that each layer is asked on each call, even after an
		// unsettled one has been found.
		for (const ref_ptr<TextureEntity>& layer : m_layers)
			all = IsSettled(layer.get()) && all;
		return all;
	}

	void TextureComposeTask::OnTaskCompleted()
	{
		// Draw calls this only once no task is pending: layer textures are looked up by file name,
		// so a task still waiting may use the same ones.
		for (const ref_ptr<TextureEntity>& layer : m_layers)
			if (layer)
			{
				layer->InvalidateDeviceObjects();
				layer->DeleteDeviceObjects();
			}
	}

	void TextureComposeTask::DoPaint(CPaintDevice* pDevice)
	{
		if (pDevice == nullptr)
			return;
		CPainter painter(pDevice);
		Paint(painter, pDevice->metric(PdmWidth));
		painter.end();
	}

	bool TextureComposeTask::UpdateToStaticTexture(CRenderTarget* pRenderTarget, uint32_t colorKey)
	{
		if (pRenderTarget == nullptr)
			return false;
		ImageEntity* image = pRenderTarget->NewImage(false, Color(colorKey), 0, 0, 0, 0);
		bool saved = false;
		if (image != nullptr)
		{
			TextureEntity* texture = image->data != nullptr ? GetTexture() : nullptr;
			if (texture != nullptr)
			{
				saved = texture->LoadFromImage(image, PixelFormat::NONE, 0, nullptr);
				if (!saved)
					CLogger::GetSingleton().WriteFormated("warning: failed to save render target to static texture : %s\n", m_name.c_str());
			}
			image->Release();
		}
		return saved;
	}

	CFaceLayers::CFaceLayers(const std::string& cacheFileName, const CartoonFace& face) : TextureComposeTask(cacheFileName)
	{
		face.GetFaceComponents(m_components);
		for (const FaceTextureComponent& c : m_components)
			AddLayerTexture(c.name);
	}

	void CFaceLayers::Paint(CPainter& painter, int size)
	{
		// Part i takes region 12 + i, so the limit of 7 keeps the index within 12 to 18 whatever
		// the number of components.
		for (size_t i = 0; i < m_components.size() && i < 7; ++i)
		{
			TextureEntity* texture = m_layers[i].get();
			if (texture == nullptr || !texture->IsLoaded())
				continue;
			const FaceTextureComponent& c = m_components[i];
			// the part's region gives its centre and size on the face texture
			const int* region = CCharCustomizeSysSetting::regions[12 + i];
			const float cx = (float)region[0] + c.position.x;
			const float cy = (float)region[1] + c.position.y;
			const int w = region[2], h = region[3];
			// Scaling is stored as an offset from 1, so 0.5 draws at 1.5 times the size; values
			// within 0.01 of zero are skipped. Each call acts on points before the earlier ones,
			// so a centre at x = 100 ends at 150 under that scaling.
			QTransform place;
			if (std::fabs(c.scaling) > 0.01f)
				place.scale(c.scaling + 1.f, c.scaling + 1.f);
			if (std::fabs(c.rotation) > 0.01f)
				place.rotateRadians(c.rotation);
			place.translate(cx, cy);
			// The rectangle is centred on the origin for the transform to move: a 64 by 32 region
			// gives (-32, -16, 64, 32).
			const QRectF rect((float)(-w / 2), (float)(-h / 2), (float)w, (float)h);
			painter.setPen(c.color);
			painter.setWorldTransform(place);
			painter.drawTexture(rect, texture, WholeTexture(texture));
			if (i == 2 || i == 3)
			{
				// eye and eyebrow again, mirrored about the face's vertical centre line
				const QTransform mirror(-1.f, 0.f, 0.f, 1.f, (float)size - 2.f * cx, 0.f);
				// The mirror acts before place. With size 256, cx 100 and no scaling or rotation,
				// local x becomes 56 - x and then 156 - x, so the copy is centred at 156, as far
				// from the right edge as the original is from the left.
				painter.setWorldTransform(mirror * place);
				painter.drawTexture(rect, texture, WholeTexture(texture));
			}
		}
		painter.resetTransform();
	}

	CSkinLayers::CSkinLayers(const std::string& cacheFileName, const std::vector<CharTextureComponent>& components)
		: TextureComposeTask(cacheFileName), m_components(components)
	{
		for (const CharTextureComponent& c : m_components)
			AddLayerTexture(c.name);
	}

	void CSkinLayers::Paint(CPainter& painter, int size)
	{
		painter.resetTransform();
		for (size_t i = 0; i < m_components.size(); ++i)
		{
			TextureEntity* texture = m_layers[i].get();
			if (texture == nullptr || !texture->IsLoaded())
				continue;
			float r[4];
			CCharCustomizeSysSetting::GetCharTextureRegion(m_components[i].region, r);
			painter.setPen(m_components[i].color);
			painter.drawTexture(QRectF(r[0], r[1], r[2], r[3]), texture, WholeTexture(texture));
		}
	}

	TextureComposeRenderTarget::TextureComposeRenderTarget() { SetPersistentRenderTarget(true); }

	TextureComposeRenderTarget::~TextureComposeRenderTarget() = default;

	void TextureComposeRenderTarget::AddTask(TextureComposeTask* task)
	{
		// Names stay in m_allTasks after painting, so a second task of the same name is ignored
		// even when the first is long finished.
		if (task == nullptr || m_allTasks.count(task->GetName()) != 0)
			return;
		m_allTasks[task->GetName()] = task;
		m_pendingTasks[task->GetName()] = task;
		SetDirty(true);
	}

	bool TextureComposeRenderTarget::IsAssetAllLoaded()
	{
		// One ready task is enough for true: with three pending and one settled, only that one is
		// gathered. The list is rebuilt from scratch so that a repeated call does not gather a
		// task twice.
		if (!m_pendingTasks.empty())
		{
			m_readyTasks.clear();
			for (const auto& entry : m_pendingTasks)
				if (entry.second->IsAssetAllLoaded())
					m_readyTasks.push_back(entry.second);
		}
		return !m_readyTasks.empty();
	}

	int TextureComposeRenderTarget::Draw(SceneState*)
	{
		if (!IsAssetAllLoaded())
			return 0;
		for (const ref_ptr<TextureComposeTask>& task : m_readyTasks)
		{
			if (Begin())
			{
				// each task starts from a clear target, not from the previous task's pixels
				Clear(LinearColor(0.f, 0.f, 0.f, 0.f));
				// End must match Begin even when painting throws; the exception then goes on to
				// the caller.
				try
				{
					task->DoPaint(this);
				}
				catch (...)
				{
					End();
					throw;
				}
				End();
				task->UpdateToStaticTexture(this, m_colorKey);
			}
			m_pendingTasks.erase(task->GetName());
			m_finishedTasks.push_back(task);
		}
		m_readyTasks.clear();
		SetDirty(!m_pendingTasks.empty());
		if (m_pendingTasks.empty())
		{
			std::vector<ref_ptr<TextureComposeTask>> finished;
			finished.swap(m_finishedTasks);
			for (const ref_ptr<TextureComposeTask>& task : finished)
				task->OnTaskCompleted();
		}
		return 0;
	}

	TextureComposeRenderTarget* TextureComposeRenderTarget::GetComposer(const std::string& name, int size, uint32_t colorKey)
	{
		CSceneObject* scene = CSceneObject::GetInstance();
		if (scene == nullptr)
			return nullptr;
		// Size and colour key count only when the composer is made; one already in the scene is
		// returned unchanged.
		if (auto* found = dynamic_cast<TextureComposeRenderTarget*>(scene->FindObjectByNameAndType(name, "TextureComposeRenderTarget")))
			return found;
		ref_ptr<TextureComposeRenderTarget> composer(new TextureComposeRenderTarget());
		composer->SetIdentifier(name);
		composer->SetColorKey(colorKey);
		// colour 21 (32-bit ARGB), depth 80 (16-bit) in Direct3D numbering
		composer->InitWithWidthAndHeight(size, size, 21, 80);
		scene->AttachObject(composer.get());
		return composer.get();
	}

	namespace
	{
		class CSceneCharTextureComposer : public ICharTextureComposer
		{
		public:
			TextureEntity* ComposeFace(const std::string& cacheFileName, const CartoonFace& face) override
			{
				return Queue(TextureComposeRenderTarget::GetComposer("FaceComposer", CCharCustomizeSysSetting::FaceTexSize, 0),
					new CFaceLayers(cacheFileName, face));
			}
			TextureEntity* ComposeSkin(const std::string& cacheFileName, const CharTexture& skin) override
			{
				// The key is opaque black, so skin pixels of that value are saved as transparent;
				// the face composer passes 0, which turns keying off.
				return Queue(TextureComposeRenderTarget::GetComposer("SkinComposer", CCharCustomizeSysSetting::CharTexSize, 0xFF000000u),
					new CSkinLayers(cacheFileName, skin.GetComponents()));
			}

		private:
			static TextureEntity* Queue(TextureComposeRenderTarget* composer, TextureComposeTask* made)
			{
				// Holding the new task here frees it when there is no composer, or when AddTask
				// turned it down as a duplicate; GetTexture then still looks up the texture by the
				// same name.
				ref_ptr<TextureComposeTask> task(made);
				if (composer == nullptr)
					return nullptr;
				composer->AddTask(task.get());
				return task->GetTexture();
			}
		};
	}

	void RegisterCharTextureComposer()
	{
		static CSceneCharTextureComposer s_composer;
		SetCharTextureComposer(&s_composer);
	}
}
