#pragma once

#include "assets/AssetEntity.h"
#include "core/RenderParamProvider.h"
#include "core/ScriptCallback.h"
#include "math/LinearColor.h"
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "renderer/KelmMaterial.h"
#include "renderer/effects/HlslToGlsl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DxEffectsTree;

namespace KelmEngine
{
	class CParameterBlock;
	class GLTexture2D;
	class TextureEntity;
	struct Uniform;
	class GLProgram;
	class EffectSunLight;
	struct EffectMatrices;

	/** The sun as effects read it: the values the scene copies from its sun light. */
	class EffectSunLight
	{
	public:
		LinearColor color{1.f, 1.f, 1.f, 1.f};
		Vector3 direction{0.f, -1.f, 0.f};
		float shadowFactor = 0.f;
	};

	/** The base of effect files: the parameter handles, technique categories and
	* the per-effect script callback of draw passes. */
	class CEffectFileBase : public AssetEntity, public IObjectScriptingInterface
	{
	public:
		/** Parameter handles: each stands for a meaning that effect texts give a
		* uniform by its semantic. */
		enum eParameterHandles
		{
			k_worldMatrix = 0,
			k_worldInverseMatrix = 1,
			k_worldViewMatrix = 2,
			k_worldViewProjMatrix = 3,
			k_worldMatrixArray = 4,
			k_viewMatrix = 5,
			k_projMatrix = 6,
			k_viewProjMatrix = 7,
			k_TexWorldViewProjMatrix = 8,
			k_skyBoxMatrix = 9,
			k_boneInfluenceCount = 11,
			k_ambientMaterialColor = 12,
			k_diffuseMaterialColor = 13,
			k_emissiveMaterialColor = 14,
			k_specularMaterialColor = 15,
			k_specularMaterialPower = 16,
			k_reflectFactor = 17,
			k_LayersNum = 18,
			k_LocalLightNum = 19,
			k_LightPositions = 20,
			k_LightColors = 21,
			k_LightParams = 22,
			k_posScaleOffset = 24,
			k_uvScaleOffset = 25,
			k_flareColor = 26,
			k_sunVector = 27,
			k_sunColor = 28,
			k_fresnelR0 = 29,
			k_ambientLight = 30,
			k_cameraPos = 32,
			k_cameraDistances = 33,
			k_cameraFacing = 34,
			k_sunlight_inscatter = 35,
			k_sunlight_extinction = 36,
			k_LightStrength = 37,
			k_sunlightEnable = 38,
			k_shadowmapSize = 39,
			k_shadowRadius = 40,
			k_fogEnable = 41,
			k_fogParameters = 42,
			k_fogColor = 43,
			k_worldPos = 44,
			k_ConstVector0 = 45,
			k_ConstVector1 = 46,
			k_ConstVector2 = 47,
			k_ConstVector3 = 48,
			k_time = 49,
			k_specularPower = 50,
			k_texCoordOffset = 51,
			k_opacity = 52,
			k_shadowFactor = 53,
			k_transitionFactor = 54,
			k_bAlphaTesting = 55,
			k_bAlphaBlending = 56,
			k_bBoolean0 = 57,
			k_bBoolean15 = 72,
			k_material_BaseColor = 109,
			k_material_Metallic = 111,
			k_material_Specular = 112,
			k_material_Roughness = 113,
			k_material_EmissiveColor = 114,
			k_material_Emissive = 115,
			k_material_Opacity = 116,
			k_material_NormalTexture = 117,
			k_material_DiffuseTexture = 118,
			k_material_UV = 119,
		};

		/** Technique categories: 0 normal drawing, 1 shadow-map drawing. */
		enum TechniqueCategory
		{
			TechCategory_Normal = 0,
			TechCategory_GenShadowMap = 1,
		};

		explicit CEffectFileBase(const std::string& key) : AssetEntity(key) {}
		int GetAssetType() override { return effectfile; }

		/** Runs the effect's pass callback (event 0) at once with the block's
		* "CallbackKey" (numbers as they are, any other value as a quoted string)
		* and the pass index as message text. */
		void onDrawPass(CParameterBlock* pMaterialParams, int nPass);
	};

	/** One queued uniform change (the alpha switches), applied by CommitChanges. */
	struct UniformChange
	{
		std::string name;
		std::vector<uint8_t> value;
		std::string unused;
		int type = 0;
	};

	/** An effect file over OpenGL: DirectX-style effect text whose passes become
	* GL programs (HLSL translated to GLSL), with technique selection, the
	* parameter map from handles to uniforms, and the setters by handle and by
	* name. Owned by the effect manager; one reference per program. Main thread. */
	class CEffectFileOpenGL : public CEffectFileBase, public IParamEffect
	{
	public:
		struct TechniqueDesc
		{
			TechniqueCategory nCategory = TechCategory_Normal;
			std::vector<GLProgram*> m_passes;
		};

		explicit CEffectFileOpenGL(const char* filename);
		explicit CEffectFileOpenGL(const std::string& name);
		~CEffectFileOpenGL() override;

		void SetFileName(const std::string& filename) { m_filename = filename; }
		const std::string& GetFileName() const { return m_filename; }

		int InitDeviceObjects() override;
		int DeleteDeviceObjects() override;
		int RendererRecreated() override;

		bool GeneratePasses();
		/** Starts translating the shaders of the effect files on threads of their own, so that
		* their effects' later GeneratePasses finds them translated (or waits for the rest). */
		static void TranslateAhead(const std::vector<std::string>& filenames);
		void releaseEffect(int nTech = -1, int nPass = -1);
		GLProgram* GetGLProgram(int nTech, int nPass, bool bCreateIfNotExist = false);
		bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray, int nTech, int nPass);
		bool initWithFilenames(const char* vShaderFilename, const char* fShaderFilename, int nTech, int nPass);
		bool link(int nTech, int nPass);
		bool use(int nTech = -1, int nPass = -1);
		void updateUniforms(int nTech = -1, int nPass = -1);

		bool SetTechniqueByIndex(int nIndex);
		bool SetFirstValidTechniqueByCategory(TechniqueCategory nCat);
		const TechniqueDesc* GetCurrentTechniqueDesc();
		int totalPasses() const;
		int GetCurrentTechniqueIndex() const { return m_nTechniqueIndex; }
		int GetCurrentPassIndex() const { return m_nPassIndex; }
		int GetTechniqueCount() const { return (int)m_techniques.size(); }

		bool begin(bool bApplyParam = true, uint32_t dwFlag = 0);
		bool BeginPass(int nPass, bool bForceBegin = false);
		void CommitChanges();
		void EndPass(bool bForceEnd = false);
		void end(bool bForceEnd = false);
		bool IsBegun() const { return m_bIsBegin; }
		bool IsPassBegun() const { return m_bIsBeginPass; }

		// by handle
		bool setMatrix(int nParam, const Matrix4* data);
		bool setParameter(int nParam, const void* data, int32_t size = -1);
		bool setParameter(int nParam, const Vector2* data);
		bool setParameter(int nParam, const Vector3* data);
		bool setParameter(int nParam, const Vector4* data);
		bool setBool(int nParam, bool bBoolean);
		bool setInt(int nParam, int nValue);
		bool setFloat(int nParam, float fValue);
		bool SetBoolean(int nIndex, bool value);
		bool isMatrixUsed(int nParam);
		bool isParameterUsed(int nParam);
		const Uniform* GetUniformByID(int nParam);

		// by name, on the current program
		bool IsValid() override { return AssetEntity::IsValid(); }
		bool SetRawValue(const char* name, const void* data, uint32_t offset, uint32_t size) override;
		int SetRawValueStatus(const char* name, const void* data, uint32_t offset, int32_t size);
		bool SetBool(const char* name, bool value);
		bool SetInt(const char* name, int value);
		bool SetFloat(const char* name, float value);
		bool SetVector2(const char* name, const Vector2& value);
		bool SetVector3(const char* name, const Vector3& value);
		bool SetVector4(const char* name, const Vector4& value);
		bool SetMatrix(const char* name, const Matrix4& value);
		const Uniform* GetUniform(const std::string& name);

		void EnableAlphaBlending(bool bAlphaBlending);
		void EnableAlphaTesting(bool bAlphaTesting);
		bool MappingEffectUniforms(const std::vector<UniformInfo>& uniforms);
		bool SetProgramParams(const std::function<int(GLProgram*)>& func);

		// engine-supplied values
		void applyWorldMatrices();
		void applyCameraMatrices();
		void applyFogParameters(bool bEnableFog, const Vector4* fogParam, const LinearColor* fogColor);
		void applySurfaceMaterial(const _KelmMaterial* pSurfaceMaterial, bool bUseGlobalAmbient = true);
		void applyGlobalLightingData(EffectSunLight& sunlight);
		void SetShadowMapSize(int nsize);
		bool setTexture(int index, TextureEntity* data);
		void setTexture(int index, GLTexture2D* data);

		// switches without effect in this renderer
		static void EnableTextures(bool) {}
		static bool AreTextureEnabled() { return true; }
		void Init() {}
		void EnableSunLight(bool) {}
		bool EnableEnvironmentMapping(bool) { return true; }
		bool EnableReflectionMapping(bool, float = 0.f) { return true; }
		void SetReflectFactor(float) {}
		void EnableNormalMap(bool) {}
		void EnableLightMap(bool) {}

		const std::unordered_map<int, std::string>& GetParameterMap() const { return m_ID2Names; }
		DxEffectsTree* GetParseResult() const { return m_pEffect.get(); }
		uint32_t GetQueuedChangeCount() const { return m_nUniformChangeCount; }
		const std::vector<UniformChange>& GetQueuedChanges() const { return m_changes; }

	protected:
		bool setParameter(const Uniform* uniform, const void* data, int32_t size);
		/** Grows the technique list so that index nTech exists. */
		void GrowTechniques(int nTech);
		/** Replaces the slot's program by a new one that compile fills; a failure logs and leaves the slot empty. */
		bool CompileSlot(int nTech, int nPass, const std::function<bool(GLProgram*)>& compile);
		GLProgram* CurrentProgram();
		void QueueAlphaSwitch(int nHandle, bool value);
		/** World, its inverse and world x view, for the programs that use them. */
		void applyWorldGroup(const EffectMatrices& m);
		bool SetScopedHandle(int nParam, const std::function<bool(GLProgram*, const Uniform*)>& record);

		std::unordered_map<int, std::string> m_ID2Names;
		std::unique_ptr<DxEffectsTree> m_pEffect;
		std::vector<TechniqueDesc> m_techniques;
		int m_nTechniqueIndex = 0;
		int m_nPassIndex = 0;
		bool m_bIsBegin = false;
		bool m_bIsBeginPass = false;
		std::string m_filename;
		std::vector<UniformChange> m_changes;
		uint32_t m_nUniformChangeCount = 0;
	};

	/** The effect file asset the effect manager stores. */
	class CEffectFile : public CEffectFileOpenGL
	{
	public:
		explicit CEffectFile(const char* filename) : CEffectFileOpenGL(filename) {}
		explicit CEffectFile(const std::string& name) : CEffectFileOpenGL(name) {}
	};
}
