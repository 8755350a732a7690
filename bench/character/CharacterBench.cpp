// Skinning and bone posing of the KelmX model runtime against hand-written loops that make
// the same vertices and matrices from flat arrays.
#include "bench/RatioReporter.h"
#include "character/KelmXModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	/** A chain-and-fan skeleton of nBones bones with rotation and translation keys in two
	* animations, and nVertices vertices with four weights each. */
	std::unique_ptr<CKelmXModel> MakeBenchModel(int nBones, int nVertices)
	{
		KelmXHeaderDef h = KelmXHeaderDef::Default();
		h.AnimationBitwise = 0x05;
		auto model = std::make_unique<CKelmXModel>(h);
		model->bones.resize(nBones);
		for (int i = 0; i < nBones; ++i)
		{
			Bone& b = model->bones[i];
			b.boneIndex = i;
			// The bones form a binary tree: bone 5 hangs on bone 2, and bone 2 on bone 0. A
			// parent's index is always below its child's, which BM_FlatBoneUpdate relies on to
			// work in a single pass.
			b.parentIndex = i == 0 ? -1 : (i - 1) / 2;
			b.pivot = Vector3((float)(i % 5), (float)(i % 7), (float)(i % 3));
			// Upper-body bones alternate with the others, so the final matrices draw evenly on
			// both poses.
			b.isUpperBodyBone = (i % 2) == 0;
			b.rot.isUsed = b.trans.isUsed = true;
			for (int k = 0; k < 8; ++k)
			{
				// (0, sin a, 0, cos a) is a unit quaternion that turns by 2a about Y. For bone 2
				// and key 3, a is 0.5 and the turn is 1 radian.
				const float a = 0.1f * (float)(k + i);
				b.rot.keyTimes.push_back(k * 250);
				b.rot.keyValues.push_back(Quaternion(0.f, std::sin(a), 0.f, std::cos(a)));
				b.trans.keyTimes.push_back(k * 250);
				b.trans.keyValues.push_back(Vector3(0.01f * (float)k, 0.f, 0.f));
			}
			// Each range names its first and last key, both included. Animation 0 has keys 0 to 3
			// at times 0 to 750, animation 1 keys 4 to 7 at 1000 to 1750; the frames given to the
			// bone benchmarks must fall in these spans to exercise interpolation.
			b.rot.animRanges = {AnimRange(0, 3), AnimRange(4, 7)};
			b.trans.animRanges = {AnimRange(0, 3), AnimRange(4, 7)};
		}
		std::vector<ModelVertex> verts((size_t)nVertices);
		for (int i = 0; i < nVertices; ++i)
		{
			ModelVertex& v = verts[(size_t)i];
			v = ModelVertex();
			v.pos = Vector3((float)(i % 101) * 0.01f, (float)(i % 37) * 0.1f, (float)(i % 13));
			v.normal = Vector3(0.f, 1.f, 0.f);
			// The weights add up to 255, which stands for a full weight of 1. None is zero, so all
			// four influences count for each vertex.
			const uint8_t w[4] = {100, 80, 50, 25};
			for (int k = 0; k < 4; ++k)
			{
				v.weights[k] = w[k];
				// Steps of 7 give a vertex four different bones at the sizes used here. With 32
				// bones, vertex 30 gets 30, 5, 12 and 19. The index is stored in a byte, so the
				// bone count must not exceed 256.
				v.bones[k] = (uint8_t)((i + k * 7) % nBones);
			}
		}
		model->initVertices(nVertices, verts.data());
		model->Validate("bench.x");
		return model;
	}

	void BM_ModelSkinning(benchmark::State& state)
	{
		auto model = MakeBenchModel((int)state.range(0), (int)state.range(1));
		std::vector<Vector3> pos((size_t)state.range(1)), normals((size_t)state.range(1));
		for (auto _ : state)
		{
			model->SkinVertices(pos.data(), normals.data());
			// The results are never read, so the compiler is told that the buffer escapes and that
			// memory may be observed. Without this it could drop the writes being measured.
			benchmark::DoNotOptimize(pos.data());
			benchmark::ClobberMemory();
		}
	}

	void BM_FlatSkinning(benchmark::State& state)
	{
		auto model = MakeBenchModel((int)state.range(0), (int)state.range(1));
		const size_t n = model->vertices.size();
		// Flat layout: six floats per vertex (position, then normal), four weights per vertex and
		// sixteen floats per bone matrix. It is filled before the timed loop, so only the
		// arithmetic is measured.
		std::vector<float> in(n * 6), weights(n * 4), out(n * 6), mats(model->bones.size() * 16), rots(model->bones.size() * 16);
		std::vector<int> bones(n * 4), counted(n);
		for (size_t i = 0; i < n; ++i)
		{
			const ModelVertex& v = model->vertices[i];
			const float src[6] = {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z};
			std::copy(src, src + 6, &in[i * 6]);
			for (int k = 0; k < 4; ++k)
			{
				weights[i * 4 + k] = v.weights[k] / 255.f;
				bones[i * 4 + k] = v.bones[k];
			}
			// The first weight always counts, a later one while it and all before it are non-zero.
			int c = 1;
			// Weights 100, 80, 0, 25 give a count of 2: the zero stops the scan and the 25 behind
			// it is ignored. The benchmark's own vertices all reach 4.
			while (c < 4 && v.weights[c] != 0 && v.weights[c - 1] != 0)
				++c;
			counted[i] = c;
		}
		// Positions by the bone matrices, normals by their rotation parts, as the model skins.
		for (size_t b = 0; b < model->bones.size(); ++b)
		{
			std::copy(model->bones[b].finalMatrix.ptr(), model->bones[b].finalMatrix.ptr() + 16, &mats[b * 16]);
			std::copy(model->bones[b].finalRotMatrix.ptr(), model->bones[b].finalRotMatrix.ptr() + 16, &rots[b * 16]);
		}
		for (auto _ : state)
		{
			for (size_t i = 0; i < n; ++i)
			{
				const float* p = &in[i * 6];
				float r[6] = {0, 0, 0, 0, 0, 0};
				for (int k = 0; k < counted[i]; ++k)
				{
					const float w = weights[i * 4 + k];
					const float* m = &mats[(size_t)bones[i * 4 + k] * 16];
					const float* q = &rots[(size_t)bones[i * 4 + k] * 16];
					// Vectors are rows multiplied from the left, so the translation sits in
					// elements 12 to 14. The normal's sums below leave it out, since a direction
					// must not move with the bone.
					r[0] += (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]) * w;
					r[1] += (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]) * w;
					r[2] += (p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]) * w;
					r[3] += (p[3] * q[0] + p[4] * q[4] + p[5] * q[8]) * w;
					r[4] += (p[3] * q[1] + p[4] * q[5] + p[5] * q[9]) * w;
					r[5] += (p[3] * q[2] + p[4] * q[6] + p[5] * q[10]) * w;
				}
				std::copy(r, r + 6, &out[i * 6]);
			}
			benchmark::DoNotOptimize(out.data());
			benchmark::ClobberMemory();
		}
	}

	AnimIndex BenchHandle(int anim, int frame)
	{
		AnimIndex a(anim);
		a.currentFrame = frame;
		return a;
	}

	void BM_ModelBoneUpdate(benchmark::State& state)
	{
		auto model = MakeBenchModel((int)state.range(0), 16);
		// Frame 400 lies inside animation 0, and 1400 and 1200 inside animation 1. These numbers
		// and the blend factor 0.3 are repeated in BM_FlatBoneUpdate and must change there too.
		const AnimIndex cur = BenchHandle(0, 400), blend = BenchHandle(1, 1400), upper = BenchHandle(1, 1200);
		for (auto _ : state)
		{
			model->calcBones(nullptr, cur, blend, 0.3f, upper, AnimIndex(), 0.f);
			benchmark::DoNotOptimize(model->bones.data());
		}
	}

	/** One track's value by the same range lookup and binary search. */
	template <class T>
	T FlatLookup(const std::vector<int32_t>& times, const std::vector<T>& values, uint32_t first, uint32_t last, int t)
	{
		// Times outside the range are clamped to its end keys. When first and last are the same
		// key, one of these two tests always holds, so the search below has at least two keys.
		if (t >= times[last])
			return values[last];
		if (t <= times[first])
			return values[first];
		// Finds lo with times[lo] <= t < times[lo + 1]. For t = 400 in keys 0 to 3, mid is 1 and
		// 250 <= 400 < 500 matches at once, giving r = 150 / 250 = 0.6. Because the interval is
		// never empty, the division cannot be by zero.
		uint32_t lo = first, hi = last - 1;
		while (lo < hi)
		{
			const uint32_t mid = (lo + hi) / 2;
			if (times[mid] <= t && t < times[mid + 1])
			{
				lo = mid;
				break;
			}
			if (t < times[mid])
				hi = mid;
			else
				lo = mid + 1;
		}
		const float r = (float)(t - times[lo]) / (float)(times[lo + 1] - times[lo]);
		return AnimLerp(values[lo], values[lo + 1], r);
	}

	Matrix4 FlatLocal(const Bone& b, int animA, int tA, int animB, int tB, float f)
	{
		const Quaternion qa = FlatLookup(b.rot.keyTimes, b.rot.keyValues, b.rot.animRanges[animA].first, b.rot.animRanges[animA].second, tA);
		const Quaternion qb = FlatLookup(b.rot.keyTimes, b.rot.keyValues, b.rot.animRanges[animB].first, b.rot.animRanges[animB].second, tB);
		const Vector3 ta = FlatLookup(b.trans.keyTimes, b.trans.keyValues, b.trans.animRanges[animA].first, b.trans.animRanges[animA].second, tA);
		const Vector3 tb = FlatLookup(b.trans.keyTimes, b.trans.keyValues, b.trans.animRanges[animB].first, b.trans.animRanges[animB].second, tB);
		const Quaternion q = Quaternion::Slerp(f, qa, qb, true);
		Matrix4 m = Matrix4::IDENTITY;
		// Moves the pivot to the origin so that the rotation turns about it. With row vectors the
		// leftmost matrix acts first, so this shift has to stand before the rotation in the
		// product.
		m.setTrans(Vector3(-b.pivot.x, -b.pivot.y, -b.pivot.z));
		Matrix4 r;
		// Negating x, y and z of a unit quaternion gives the inverse rotation.
		Quaternion(-q.x, -q.y, -q.z, q.w).ToRotationMatrix(r, Vector3(0.f, 0.f, 0.f));
		m = m * r;
		// Blends the two translations and adds the pivot that was taken away above. Adding the sum
		// to row 3 has the same effect as multiplying by a translation matrix on the right.
		const Vector3 t = ta * (1.f - f) + tb * f + b.pivot;
		m.m[3][0] += t.x;
		m.m[3][1] += t.y;
		m.m[3][2] += t.z;
		return m;
	}

	void BM_FlatBoneUpdate(benchmark::State& state)
	{
		auto model = MakeBenchModel((int)state.range(0), 16);
		const std::vector<Bone>& bones = model->bones;
		const size_t n = bones.size();
		// Sized outside the timed loop, so the passes allocate nothing for their results.
		std::vector<Matrix4> lower(n), upperPass(n), final(n);
		for (auto _ : state)
		{
			// Parents come before their children in this skeleton, so one pass in order works.
			for (size_t i = 0; i < n; ++i)
			{
				const Matrix4 local = FlatLocal(bones[i], 0, 400, 1, 1400, 0.3f);
				// The local matrix stands on the left, so a vertex goes through its own bone first
				// and then through the parent's finished matrix.
				lower[i] = bones[i].parentIndex < 0 ? local : local * lower[(size_t)bones[i].parentIndex];
			}
			for (size_t i = 0; i < n; ++i)
			{
				// The upper-body pose does not blend: both sides name the same animation and
				// frame, and the factor is 0. It is still worked out for all bones, because a
				// chosen bone needs its parents' matrices from the same pose.
				const Matrix4 local = FlatLocal(bones[i], 1, 1200, 1, 1200, 0.f);
				upperPass[i] = bones[i].parentIndex < 0 ? local : local * upperPass[(size_t)bones[i].parentIndex];
			}
			for (size_t i = 0; i < n; ++i)
			{
				final[i] = bones[i].isUpperBodyBone ? upperPass[i] : lower[i];
				// Works out the rotation-only matrix that normals need. It is not stored, so
				// DoNotOptimize is what keeps the work from being removed.
				Matrix4 rot = final[i].RemoveTranslation();
				rot.RemoveScaling(1e-8f);
				benchmark::DoNotOptimize(rot);
			}
			benchmark::DoNotOptimize(final.data());
		}
	}
}

// The arguments become part of the benchmark names, as in BM_ModelSkinning/32/10000. main rebuilds
// these names from its own lists, so a size added here needs an entry there to get a ratio.
BENCHMARK(BM_ModelSkinning)->Args({32, 10000})->Args({32, 100000})->Args({128, 10000})->Args({128, 100000});
BENCHMARK(BM_FlatSkinning)->Args({32, 10000})->Args({32, 100000})->Args({128, 10000})->Args({128, 100000});
BENCHMARK(BM_ModelBoneUpdate)->Arg(64)->Arg(128);
BENCHMARK(BM_FlatBoneUpdate)->Arg(64)->Arg(128);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	for (const char* args : {"32/10000", "32/100000", "128/10000", "128/100000"})
		reporter.printRatio((std::string("BM_ModelSkinning/") + args).c_str(), (std::string("BM_FlatSkinning/") + args).c_str(), 1.2);
	// Bone posing is allowed 1.5 times the flat loop, skinning above only 1.2 times.
	for (const char* args : {"64", "128"})
		reporter.printRatio((std::string("BM_ModelBoneUpdate/") + args).c_str(), (std::string("BM_FlatBoneUpdate/") + args).c_str(), 1.5);
	benchmark::Shutdown();
	return 0;
}
