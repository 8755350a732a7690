#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
	class Matrix4;
	class Vector2;
	class Vector3;
	class IParamEffect;
	class TextureEntity;

	/** One named, typed shader parameter: its value bytes in the layout of its type. */
	class CParameter
	{
	public:
		enum PARAMETER_TYPE
		{
			PARAM_UNKNOWN = 0,
			PARAM_INT = 1,        // 4 bytes
			PARAM_FLOAT = 2,      // 4 bytes
			PARAM_BOOLEAN = 3,    // 1 byte, 0 or 1
			PARAM_VECTOR2 = 4,    // 8 bytes
			PARAM_VECTOR3 = 5,    // 12 bytes
			PARAM_VECTOR4 = 6,    // 16 bytes
			PARAM_MATRIX = 7,     // 64 bytes, a Matrix4 row by row
			PARAM_RAWBYTES = 8,   // any bytes
			PARAM_STRING = 9,     // the text member
			PARAM_TEXTURE_ENTITY = 10, // a texture asset pointer, not counted
		};

		CParameter() : m_type(PARAM_UNKNOWN) {}
		explicit CParameter(const std::string& sName) : m_sName(sName), m_type(PARAM_UNKNOWN) {}

		/** The boolean value: the first value byte is not 0. */
		explicit operator bool() const { return !m_data.empty() && m_data[0] != 0; }

		const std::string& GetName() const { return m_sName; }
		PARAMETER_TYPE GetType() const { return m_type; }
		const char* GetTypeAsString() const;
		/** Sets the type whose name equals sType exactly; other names leave it. Returns the type. */
		PARAMETER_TYPE SetTypeByString(const char* sType);

		/** Parses the text as a value of nType (or of the present type when nType
		* is out of range). False for a null text and for unknown and raw bytes. */
		bool SetValueByString(const char* sValue, int nType = -1);
		std::string GetValueByString() const;
		/** The string value, or the value's text form kept in the text member. */
		const std::string& GetValueAsConstString();

		/** Sets the type and exactly these value bytes. */
		void SetRawValue(PARAMETER_TYPE type, const void* pData, size_t nSize);
		const uint8_t* GetRawData() const { return m_data.empty() ? nullptr : m_data.data(); }
		uint32_t GetRawDataLength() const { return (uint32_t)m_data.size(); }
		TextureEntity* GetTexture() const;

		std::string m_sName;
		std::vector<uint8_t> m_data;
		std::string m_sValue;
		PARAMETER_TYPE m_type;
	};

	/** A named set of shader parameters that an object, material or asset
	* carries and pushes into an effect before drawing. Main thread only. */
	class CParameterBlock
	{
	public:
		/** Stores a copy under the parameter's name, replacing one of that name. */
		bool AddParameter(const CParameter& p);
		/** The parameter of that name, made empty (type unknown) when missing. */
		CParameter* CreateGetParameter(const std::string& sName);
		/** The parameter of that name, or null. */
		CParameter* GetParameter(const std::string& sName);
		bool IsEmpty() const { return m_params.empty(); }
		const std::map<std::string, CParameter>& GetParameters() const { return m_params; }

		void SetParamInt(const std::string& sName, int value);
		void SetParamBoolean(const std::string& sName, bool value);
		void SetParamFloat(const std::string& sName, float value);
		void SetParamVector2(const std::string& sName, const Vector2& value);
		void SetParamVector3(const std::string& sName, const Vector3& value);
		void SetParamVector4(const std::string& sName, const float value[4]);
		void SetParamMatrix4(const std::string& sName, const Matrix4& value);
		void SetParamTexture(const std::string& sName, TextureEntity* pTexture);

		/** Sets the parameter from an engine quantity named by sSemantic (the
		* "mat4", "vec3", "vec2" and "float" families); other names store nothing. */
		void SetParamByStringValue(const char* sName, const char* sSemantic);

		/** Pushes every parameter except textures into the effect, in name order. */
		bool ApplyToEffect(IParamEffect* pEffect);

	private:
		void SetParamBytes(const std::string& sName, CParameter::PARAMETER_TYPE type, const void* pData, size_t nSize);

		std::map<std::string, CParameter> m_params;
	};

	/** Scope guard around one object's drawing: applies the block's "ztest"
	* parameter to the depth test and restores the earlier state at the end. */
	class CApplyObjectLevelParamBlock
	{
	public:
		explicit CApplyObjectLevelParamBlock(CParameterBlock* pBlock);
		~CApplyObjectLevelParamBlock();
		CApplyObjectLevelParamBlock(const CApplyObjectLevelParamBlock&) = delete;
		CApplyObjectLevelParamBlock& operator=(const CApplyObjectLevelParamBlock&) = delete;

		CParameterBlock* GetParamsBlock() { return m_pBlock; }

	private:
		CParameterBlock* m_pBlock;
		bool m_bLastZEnabled;
	};
}
