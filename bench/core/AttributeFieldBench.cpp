// Field access through the reflection: by name and by index, against a
// direct call of the same accessor.
#include "core/IAttributeFields.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace KelmEngine;

namespace
{
	/** A reflected class with the field count of a typical scene object. */
	class CBenchObject : public IAttributeFields
	{
	public:
		ATTRIBUTE_DEFINE_CLASS(CBenchObject)
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		// The length must match the 32 in InstallFields, whose accessors use indexes 0 to 31.
		float m_values[32] = {};
	};

	// The index is a template argument, so every field gets its own plain function with no index
	// to pass at run time.
	template <int N>
	int GetValue_s(CBenchObject* c, float* v) { *v = c->m_values[N]; return 0; }
	template <int N>
	int SetValue_s(CBenchObject* c, float v) { c->m_values[N] = v; return 0; }

	template <int... N>
	void AddFields(CAttributeClass* pClass, bool bOverride, std::integer_sequence<int, N...>)
	{
		// Static, so the c_str() pointers handed to AddField outlive this call. names[N] is
		// "FieldN" only because the sequence starts at 0 and has no gaps.
		static const std::string names[] = {("Field" + std::to_string(N))...};
		(pClass->AddField(names[N].c_str(), FieldType_Float, SetValue_s<N>, GetValue_s<N>, nullptr, nullptr, bOverride), ...);
	}

	int CBenchObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		IAttributeFields::InstallFields(pClass, bOverride);
		AddFields(pClass, bOverride, std::make_integer_sequence<int, 32>());
		return 0;
	}

	void BM_FieldGetByName(benchmark::State& state)
	{
		CBenchObject obj;
		float v = 0;
		for (auto _ : state)
		{
			// The class is fetched again on every pass; BM_FieldGetByNameClassHeld fetches it
			// once, so the gap between the two is the cost of that call.
			CAttributeField* f = obj.GetAttributeClass()->GetField("Field17");
			f->Get(&obj, &v);
			benchmark::DoNotOptimize(v);
		}
	}
	BENCHMARK(BM_FieldGetByName);

	void BM_FieldSetByName(benchmark::State& state)
	{
		CBenchObject obj;
		float v = 0;
		for (auto _ : state)
		{
			CAttributeField* f = obj.GetAttributeClass()->GetField("Field17");
			f->Set<float>(&obj, v);
			// Varies the stored value from pass to pass, until 16,777,216, where adding 1 no
			// longer changes a float.
			v += 1.f;
		}
		benchmark::DoNotOptimize(obj.m_values[17]);
	}
	BENCHMARK(BM_FieldSetByName);

	void BM_FieldGetByNameClassHeld(benchmark::State& state)
	{
		CBenchObject obj;
		CAttributeClass* pClass = obj.GetAttributeClass();
		float v = 0;
		for (auto _ : state)
		{
			pClass->GetField("Field17")->Get(&obj, &v);
			benchmark::DoNotOptimize(v);
		}
	}
	BENCHMARK(BM_FieldGetByNameClassHeld);

	void BM_FieldGetByIndex(benchmark::State& state)
	{
		CBenchObject obj;
		CAttributeClass* pClass = obj.GetAttributeClass();
		// Looked up rather than taken as 17, because the base class's InstallFields runs first and
		// any fields it adds would shift the numbers. The lookup stays outside the timed loop.
		int nIndex = pClass->GetFieldIndex("Field17");
		float v = 0;
		for (auto _ : state)
		{
			pClass->GetField(nIndex)->Get(&obj, &v);
			benchmark::DoNotOptimize(v);
		}
	}
	BENCHMARK(BM_FieldGetByIndex);

	void BM_FieldSetByIndex(benchmark::State& state)
	{
		CBenchObject obj;
		CAttributeClass* pClass = obj.GetAttributeClass();
		int nIndex = pClass->GetFieldIndex("Field17");
		float v = 0;
		for (auto _ : state)
		{
			pClass->GetField(nIndex)->Set<float>(&obj, v);
			v += 1.f;
		}
		benchmark::DoNotOptimize(obj.m_values[17]);
	}
	BENCHMARK(BM_FieldSetByIndex);

	void BM_DirectAccessorCall(benchmark::State& state)
	{
		CBenchObject obj;
		float v = 0;
		// The pointer itself is volatile, so it is reloaded on each pass and the compiler can't
		// inline the accessor; the baseline keeps a real indirect call.
		auto* volatile pGet = &GetValue_s<17>;
		for (auto _ : state)
		{
			pGet(&obj, &v);
			benchmark::DoNotOptimize(v);
		}
	}
	BENCHMARK(BM_DirectAccessorCall);
}
