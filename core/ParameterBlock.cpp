/*
 * Turns text, typed values and named engine quantities into the raw bytes of shader parameters and
 * pushes them into an effect. The typed setters of a block end in SetRawValue, while
 * SetValueByString parses text; both leave a type and its value side by side in a CParameter.
 * SetParamByStringValue reads the current camera, light and transform state from the providers, so
 * its result is a snapshot that has to be taken again when that state changes. The providers are
 * process-wide, and a neutral object answers until one is registered.
 */
#include "core/ParameterBlock.h"
#include "core/RenderParamProvider.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// The index is the PARAMETER_TYPE value, here and in the size table below. A new type
		// needs an entry in both and a change to the limit of 10 that the methods test against.
		const char* const g_paramTypeNames[11] = {
			"unknown", "int", "float", "boolean", "vector2", "vector3", "vector4",
			"matrix43", "rawbytes", "string", "texture"};

		// The number of value bytes GetValueByString requires before it reads them. A 0 marks a
		// type without a fixed size, which gives an empty text; strings are answered before this
		// table is consulted.
		const size_t g_paramTypeSizes[11] = {0, 4, 4, 1, 8, 12, 16, 64, 0, 0, sizeof(void*)};

		/** One provider slot: the registered provider, or the neutral default. */
		template <class T>
		struct ProviderSlot
		{
			// Built on the first Get() that finds no registered provider, so T must be
			// default-constructible and not abstract.
			static T& Neutral()
			{
				static T s_neutral;
				return s_neutral;
			}
			static T*& Registered()
			{
				// One pointer for each T, not owned. A provider has to be taken out with
				// SetProvider(nullptr) before it is destroyed; the neutral object then answers
				// again.
				static T* s_pRegistered = nullptr;
				return s_pRegistered;
			}
			static T& Get() { return Registered() ? *Registered() : Neutral(); }
		};
	}

	void IRenderStateParams::SetProvider(IRenderStateParams* pProvider) { ProviderSlot<IRenderStateParams>::Registered() = pProvider; }
	IRenderStateParams& IRenderStateParams::GetProvider() { return ProviderSlot<IRenderStateParams>::Get(); }
	void IRenderParamProvider::SetProvider(IRenderParamProvider* pProvider) { ProviderSlot<IRenderParamProvider>::Registered() = pProvider; }
	IRenderParamProvider& IRenderParamProvider::GetProvider() { return ProviderSlot<IRenderParamProvider>::Get(); }
	void IBlockLightParams::SetProvider(IBlockLightParams* pProvider) { ProviderSlot<IBlockLightParams>::Registered() = pProvider; }
	IBlockLightParams& IBlockLightParams::GetProvider() { return ProviderSlot<IBlockLightParams>::Get(); }
	void ITextureParams::SetProvider(ITextureParams* pProvider) { ProviderSlot<ITextureParams>::Registered() = pProvider; }
	ITextureParams& ITextureParams::GetProvider() { return ProviderSlot<ITextureParams>::Get(); }

	//////////////////////////////////////////////////////////////////////////
	// CParameter

	const char* CParameter::GetTypeAsString() const
	{
		// The unsigned cast turns negative values into large ones, so a single comparison catches
		// everything outside the table.
		unsigned t = (unsigned)m_type;
		return t <= 10 ? g_paramTypeNames[t] : g_paramTypeNames[0];
	}

	CParameter::PARAMETER_TYPE CParameter::SetTypeByString(const char* sType)
	{
		if (sType && sType[0] != '\0')
		{
			for (int i = 0; i <= 10; ++i)
			{
				// The comparison is case-sensitive: "Float" matches nothing and keeps the present
				// type. The value bytes are not converted when the type changes.
				if (strcmp(sType, g_paramTypeNames[i]) == 0)
				{
					m_type = (PARAMETER_TYPE)i;
					break;
				}
			}
		}
		return m_type;
	}

	void CParameter::SetRawValue(PARAMETER_TYPE type, const void* pData, size_t nSize)
	{
		m_type = type;
		m_data.resize(nSize);
		// An empty value may come with a null pData, which memcpy must not be given even for zero
		// bytes. Otherwise pData must not point into m_data, because the resize above may move or
		// cut that storage.
		if (nSize > 0)
			memcpy(m_data.data(), pData, nSize);
	}

	TextureEntity* CParameter::GetTexture() const
	{
		// The type test keeps the bytes of another type from being taken for a pointer. The
		// texture is not kept alive by the parameter, so its owner must outlast this use.
		if (m_type != PARAM_TEXTURE_ENTITY || m_data.size() < sizeof(void*))
			return nullptr;
		TextureEntity* pTexture = nullptr;
		memcpy(&pTexture, m_data.data(), sizeof(pTexture));
		return pTexture;
	}

	bool CParameter::SetValueByString(const char* sValue, int nType)
	{
		if (!sValue)
			return false;
		// The default of -1 becomes a huge unsigned number and keeps the present type. A valid
		// nType takes effect before parsing, so it stays even when the text cannot be read.
		if ((unsigned)nType <= 10u)
			m_type = (PARAMETER_TYPE)nType;

		auto store = [this](const void* p, size_t n) {
			m_data.resize(n);
			memcpy(m_data.data(), p, n);
		};

		switch (m_type)
		{
		case PARAM_INT:
		{
			int v;
			// Text that is not a number leaves the earlier bytes in place and the method still
			// returns true: the result tells whether the type can be set from text, not whether
			// this text was readable.
			if (sscanf(sValue, "%d", &v) == 1)
				store(&v, 4);
			return true;
		}
		case PARAM_FLOAT:
		{
			float v;
			if (sscanf(sValue, "%f", &v) == 1)
				store(&v, 4);
			return true;
		}
		case PARAM_BOOLEAN:
		{
			int v;
			uint8_t b;
			// A number counts as true only above zero, so "2" gives 1 while "0" and "-1" give 0.
			// Of the texts that do not start with a number, only the exact word "false" gives 0;
			// "true", "False" and an empty text all give 1.
			if (sscanf(sValue, "%d", &v) == 1)
				b = v > 0 ? 1 : 0;
			else
				b = (strcmp(sValue, "false") == 0) ? 0 : 1;
			store(&b, 1);
			return true;
		}
		case PARAM_VECTOR2:
		{
			float v[2];
			// The space in the format matches any run of white space or none, so "1,2" and "1, 2"
			// both parse, but "1 ,2" stops at the first number and stores nothing.
			if (sscanf(sValue, "%f, %f", &v[0], &v[1]) == 2)
				store(v, 8);
			return true;
		}
		case PARAM_VECTOR3:
		{
			float v[3];
			if (sscanf(sValue, "%f, %f, %f", &v[0], &v[1], &v[2]) == 3)
				store(v, 12);
			return true;
		}
		case PARAM_VECTOR4:
		{
			float v[4];
			if (sscanf(sValue, "%f, %f, %f, %f", &v[0], &v[1], &v[2], &v[3]) == 4)
				store(v, 16);
			return true;
		}
		case PARAM_MATRIX:
		{
			float v[12];
			Matrix4 mat = Matrix4::IDENTITY;
			if (sscanf(sValue, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4],
					&v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) == 12)
			{
				// The text holds four rows of three values; the fourth column is filled in as 0,
				// 0, 0, 1. The last three numbers, v[9] to v[11], thus land in m[3][0] to m[3][2].
				// Unlike the vector cases, unreadable text replaces the old value, with the
				// identity.
				for (int r = 0; r < 4; ++r)
				{
					for (int c = 0; c < 3; ++c)
						mat.m[r][c] = v[r * 3 + c];
					mat.m[r][3] = (r == 3) ? 1.f : 0.f;
				}
			}
			store(mat._m, 64);
			return true;
		}
		case PARAM_STRING:
			// The text lives in m_sValue alone. With the bytes cleared, GetRawData() returns null
			// and the parameter tests as false.
			m_data.clear();
			m_sValue = sValue;
			return true;
		case PARAM_TEXTURE_ENTITY:
		{
			TextureEntity* pTexture = ITextureParams::GetProvider().LoadTexture(sValue);
			store(&pTexture, sizeof(pTexture));
			return true;
		}
		default:
			return false;
		}
	}

	std::string CParameter::GetValueByString() const
	{
		unsigned t = (unsigned)m_type;
		if (t > 10)
			return std::string();
		if (t == PARAM_STRING)
			return m_sValue;
		size_t nNeed = g_paramTypeSizes[t];
		// A type can be set without a fitting value, and this test keeps the reads below inside
		// m_data: a vector3 that holds only 4 bytes gives an empty text.
		if (nNeed == 0 || m_data.size() < nNeed)
			return std::string();

		char buf[500];
		buf[0] = '\0';
		const float* f = reinterpret_cast<const float*>(m_data.data());
		switch (m_type)
		{
		case PARAM_INT:
		{
			int v;
			memcpy(&v, m_data.data(), 4);
			snprintf(buf, sizeof(buf), "%d", v);
			break;
		}
		case PARAM_FLOAT:
			snprintf(buf, sizeof(buf), "%f", f[0]);
			break;
		case PARAM_BOOLEAN:
			snprintf(buf, sizeof(buf), "%d", m_data[0] ? 1 : 0);
			break;
		case PARAM_VECTOR2:
			snprintf(buf, sizeof(buf), "%f,%f", f[0], f[1]);
			break;
		case PARAM_VECTOR3:
			snprintf(buf, sizeof(buf), "%f,%f,%f", f[0], f[1], f[2]);
			break;
		case PARAM_VECTOR4:
			snprintf(buf, sizeof(buf), "%f,%f,%f,%f", f[0], f[1], f[2], f[3]);
			break;
		case PARAM_MATRIX:
			// Elements 3, 7, 11 and 15, the fourth column, are left out. The twelve values have
			// the order SetValueByString reads, which fills that column in again.
			snprintf(buf, sizeof(buf), "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f",
				f[0], f[1], f[2], f[4], f[5], f[6], f[8], f[9], f[10], f[12], f[13], f[14]);
			break;
		case PARAM_TEXTURE_ENTITY:
		{
			TextureEntity* pTexture = GetTexture();
			if (!pTexture)
				return std::string();
			return ITextureParams::GetProvider().GetTextureIdentifier(pTexture);
		}
		default:
			break;
		}
		return std::string(buf);
	}

	const std::string& CParameter::GetValueAsConstString()
	{
		// For other types m_sValue serves as a buffer rewritten on each call, so the text behind a
		// returned reference can change with the next call.
		if (m_type != PARAM_STRING)
			m_sValue = GetValueByString();
		return m_sValue;
	}

	//////////////////////////////////////////////////////////////////////////
	// CParameterBlock

	bool CParameterBlock::AddParameter(const CParameter& p)
	{
		CParameter& stored = m_params[p.m_sName];
		stored = p;
		return true;
	}

	CParameter* CParameterBlock::CreateGetParameter(const std::string& sName)
	{
		// Entries of a std::map do not move, so the returned pointer stays good while other
		// parameters are added, and AddParameter overwrites an entry in place.
		auto it = m_params.find(sName);
		if (it == m_params.end())
			it = m_params.emplace(sName, CParameter(sName)).first;
		return &it->second;
	}

	CParameter* CParameterBlock::GetParameter(const std::string& sName)
	{
		auto it = m_params.find(sName);
		return (it != m_params.end()) ? &it->second : nullptr;
	}

	void CParameterBlock::SetParamBytes(const std::string& sName, CParameter::PARAMETER_TYPE type, const void* pData, size_t nSize)
	{
		CreateGetParameter(sName)->SetRawValue(type, pData, nSize);
	}

	void CParameterBlock::SetParamInt(const std::string& sName, int value)
	{
		SetParamBytes(sName, CParameter::PARAM_INT, &value, 4);
	}

	void CParameterBlock::SetParamBoolean(const std::string& sName, bool value)
	{
		uint8_t b = value ? 1 : 0;
		SetParamBytes(sName, CParameter::PARAM_BOOLEAN, &b, 1);
	}

	void CParameterBlock::SetParamFloat(const std::string& sName, float value)
	{
		SetParamBytes(sName, CParameter::PARAM_FLOAT, &value, 4);
	}

	void CParameterBlock::SetParamVector2(const std::string& sName, const Vector2& value)
	{
		float v[2] = {value.x, value.y};
		SetParamBytes(sName, CParameter::PARAM_VECTOR2, v, 8);
	}

	void CParameterBlock::SetParamVector3(const std::string& sName, const Vector3& value)
	{
		float v[3] = {value.x, value.y, value.z};
		SetParamBytes(sName, CParameter::PARAM_VECTOR3, v, 12);
	}

	void CParameterBlock::SetParamVector4(const std::string& sName, const float value[4])
	{
		SetParamBytes(sName, CParameter::PARAM_VECTOR4, value, 16);
	}

	void CParameterBlock::SetParamMatrix4(const std::string& sName, const Matrix4& value)
	{
		SetParamBytes(sName, CParameter::PARAM_MATRIX, value._m, 64);
	}

	void CParameterBlock::SetParamTexture(const std::string& sName, TextureEntity* pTexture)
	{
		SetParamBytes(sName, CParameter::PARAM_TEXTURE_ENTITY, &pTexture, sizeof(pTexture));
	}

	void CParameterBlock::SetParamByStringValue(const char* sName, const char* sSemantic)
	{
		if (!sName || !sSemantic)
			return;
		IRenderParamProvider& provider = IRenderParamProvider::GetProvider();
		IRenderStateParams& state = IRenderStateParams::GetProvider();
		const std::string semantic(sSemantic);

		// "mat4" must start the name, while the later families match anywhere in it, so the order
		// of these tests decides. A name that fits a family but no quantity still stores that
		// family's default: the identity here, zeros below.
		if (semantic.compare(0, 4, "mat4") == 0)
		{
			Matrix4 mat = Matrix4::IDENTITY;
			if (semantic == "mat4World")
				mat = state.GetWorldTransform();
			else if (semantic == "mat4WorldInverse")
				mat = state.GetWorldTransform().inverse();
			else if (semantic == "mat4View")
				mat = state.GetViewTransform();
			else if (semantic == "mat4ViewInverse")
				mat = state.GetViewTransform().inverse();
			else if (semantic == "mat4Projection")
				mat = state.GetProjTransform();
			else if (semantic == "mat4ProjectionInverse")
				mat = state.GetProjTransform().inverse();
			else if (semantic == "mat4ModelView")
				mat = state.GetWorldTransform() * state.GetViewTransform();
			else if (semantic == "mat4ModelViewInverse")
				mat = (state.GetWorldTransform() * state.GetViewTransform()).inverse();
			else if (semantic == "mat4WorldViewProjection")
				mat = state.GetWorldTransform() * state.GetViewTransform() * state.GetProjTransform();
			else if (semantic == "mat4WorldViewProjectionInverse")
				mat = (state.GetWorldTransform() * state.GetViewTransform() * state.GetProjTransform()).inverse();
			// The products above run world, view, projection from left to right. The transpose is
			// applied to the finished matrix, so its element m[3][0] is stored at m[0][3].
			SetParamMatrix4(sName, mat.transpose());
		}
		else if (semantic.find("vec3") != std::string::npos)
		{
			Vector3 v(0.f, 0.f, 0.f);
			// Two values are adjusted on the way: the sun direction is negated, and the camera
			// position is made relative to the render origin.
			if (semantic == "vec3SunDirection")
				v = -provider.GetSunDirection();
			else if (semantic == "vec3SunColor")
				v = provider.GetSunColor();
			else if (semantic == "vec3SunAmbient")
				v = provider.GetSunAmbient();
			else if (semantic == "vec3cameraPosition")
				v = provider.GetCameraRenderEyePosition() - provider.GetRenderOrigin();
			else if (semantic == "vec3BlockLightColor")
				v = IBlockLightParams::GetProvider().GetBlockLightColor();
			else if (semantic == "vec3FogColor")
				v = provider.GetFogColor();
			SetParamVector3(sName, v);
		}
		else if (semantic.find("vec2") != std::string::npos)
		{
			Vector2 v(0.f, 0.f);
			if (semantic == "vec2ViewportScale")
				provider.GetViewportTransform(&v, nullptr);
			else if (semantic == "vec2ViewportOffset")
				provider.GetViewportTransform(nullptr, &v);
			SetParamVector2(sName, v);
		}
		else if (semantic.find("float") != std::string::npos)
		{
			// std::tan takes radians, so the field of view must be in radians as well: 1.0 gives
			// tan(0.5), about 0.546.
			float f = 0.f;
			if (semantic == "floatFOV")
				f = provider.GetCameraFieldOfView();
			else if (semantic == "floatTanHalfFOV")
				f = std::tan(provider.GetCameraFieldOfView() * 0.5f);
			else if (semantic == "floatViewAspect")
				f = provider.GetCameraAspectRatio();
			else if (semantic == "floatCameraFarPlane")
				f = provider.GetCameraFarPlane();
			else if (semantic == "floatCameraNearPlane")
				f = provider.GetCameraNearPlane();
			else if (semantic == "floatShadowFactor")
				f = provider.GetShadowFactor();
			else if (semantic == "floatTimeOfDaySTD")
				f = provider.GetTimeOfDaySTD();
			else if (semantic == "floatShadowRadius")
				f = provider.GetShadowRadius();
			SetParamFloat(sName, f);
		}
	}

	bool CParameterBlock::ApplyToEffect(IParamEffect* pEffect)
	{
		// True is returned also when nothing was pushed, so the result does not show whether the
		// effect received values.
		if (!pEffect || m_params.empty() || !pEffect->IsValid())
			return true;
		for (auto& entry : m_params)
		{
			const CParameter& p = entry.second;
			if (p.m_type == CParameter::PARAM_TEXTURE_ENTITY)
				continue;
			// A string has no value bytes to send; one set through SetValueByString reaches the
			// effect as a null pointer with length 0.
			uint32_t nBytes = (p.m_type == CParameter::PARAM_STRING) ? 0 : p.GetRawDataLength();
			pEffect->SetRawValue(p.m_sName.c_str(), p.GetRawData(), 0, nBytes);
		}
		return true;
	}

	//////////////////////////////////////////////////////////////////////////
	// CApplyObjectLevelParamBlock

	CApplyObjectLevelParamBlock::CApplyObjectLevelParamBlock(CParameterBlock* pBlock)
		: m_pBlock(pBlock), m_bLastZEnabled(true)
	{
		CParameter* pZTest = m_pBlock ? m_pBlock->GetParameter("ztest") : nullptr;
		if (pZTest)
		{
			IRenderStateParams& state = IRenderStateParams::GetProvider();
			// The state has to be read before EnableZTest changes it, since the destructor puts
			// this value back.
			m_bLastZEnabled = state.IsZTestEnabled();
			state.EnableZTest((bool)*pZTest, false);
		}
	}

	CApplyObjectLevelParamBlock::~CApplyObjectLevelParamBlock()
	{
		// The parameter is looked up again here, so the block must outlive the guard. Nested
		// guards end in reverse order, and each restores the state it found.
		if (m_pBlock && m_pBlock->GetParameter("ztest"))
			IRenderStateParams::GetProvider().EnableZTest(m_bLastZEnabled, false);
	}
}
