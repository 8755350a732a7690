#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

/** The parse result of effect text: the HLSL code in front of the first
* technique, and the techniques with their passes and typed state assignments,
* in file order. Each node owns its children. */
namespace DxEffectsParser
{
	class StateAssignmentValue
	{
	public:
		enum Type
		{
			Compile = 0,
			Boolean = 1,
			String = 2,
			Integer = 3,
			Float = 4,
			Float2 = 5,
			Float3 = 6,
			Float4 = 7,
		};
		explicit StateAssignmentValue(int type) : m_type(type) {}
		virtual ~StateAssignmentValue() = default;
		virtual std::string ToString() const = 0;
		int GetType() const { return m_type; }

	private:
		int m_type;
	};

	class StateCompileValue : public StateAssignmentValue
	{
	public:
		StateCompileValue(std::string target, std::string entryPoint)
			: StateAssignmentValue(Compile), m_target(std::move(target)), m_entryPoint(std::move(entryPoint)) {}
		std::string ToString() const override;
		const std::string& GetTarget() const { return m_target; }
		const std::string& GetEntryPoint() const { return m_entryPoint; }

	private:
		std::string m_target;
		std::string m_entryPoint;
	};

	class StateBooleanValue : public StateAssignmentValue
	{
	public:
		explicit StateBooleanValue(bool value) : StateAssignmentValue(Boolean), m_value(value) {}
		std::string ToString() const override { return m_value ? "TRUE" : "FALSE"; }
		bool GetValue() const { return m_value; }

	private:
		bool m_value;
	};

	class StateStringValue : public StateAssignmentValue
	{
	public:
		explicit StateStringValue(std::string value) : StateAssignmentValue(String), m_value(std::move(value)) {}
		std::string ToString() const override { return m_value; }
		const std::string& GetValue() const { return m_value; }

	private:
		std::string m_value;
	};

	class StateIntegerValue : public StateAssignmentValue
	{
	public:
		explicit StateIntegerValue(int value) : StateAssignmentValue(Integer), m_value(value) {}
		std::string ToString() const override { return std::to_string(m_value); }
		int GetValue() const { return m_value; }

	private:
		int m_value;
	};

	/** The float text of state values: six significant digits, no trailing
	* zeros; with a name, the vector form name<x,y,...>. */
	std::string FormatStateFloats(const char* name, const float* values, int count);

	class StateFloatValue : public StateAssignmentValue
	{
	public:
		explicit StateFloatValue(float x) : StateAssignmentValue(Float), m_value(x) {}
		std::string ToString() const override { return FormatStateFloats(nullptr, &m_value, 1); }
		float GetValue() const { return m_value; }

	private:
		float m_value;
	};

	class StateFloat2Value : public StateAssignmentValue
	{
	public:
		StateFloat2Value(float x, float y) : StateAssignmentValue(Float2), v{x, y} {}
		std::string ToString() const override { return FormatStateFloats("float2", v, 2); }
		float v[2];
	};

	class StateFloat3Value : public StateAssignmentValue
	{
	public:
		StateFloat3Value(float x, float y, float z) : StateAssignmentValue(Float3), v{x, y, z} {}
		std::string ToString() const override { return FormatStateFloats("float3", v, 3); }
		float v[3];
	};

	class StateFloat4Value : public StateAssignmentValue
	{
	public:
		StateFloat4Value(float x, float y, float z, float w) : StateAssignmentValue(Float4), v{x, y, z, w} {}
		std::string ToString() const override { return FormatStateFloats("float4", v, 4); }
		float v[4];
	};

	struct StateAssignment
	{
		std::string name;
		int index = -1;
		std::unique_ptr<StateAssignmentValue> value;
	};

	struct PassNode
	{
		std::string name;
		std::vector<std::unique_ptr<StateAssignment>> states;
	};

	struct TechniqueNode
	{
		std::string name;
		std::vector<std::unique_ptr<PassNode>> passes;
	};
}

/** Owned by the effect file that has it filled by the driver. */
class DxEffectsTree
{
public:
	std::vector<std::unique_ptr<DxEffectsParser::TechniqueNode>> techniques;
	/** The HLSL code, written once at the end of a successful parse. */
	std::stringstream code;
};
