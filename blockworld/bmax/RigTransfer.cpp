/*
 * Carries a template's rig over to a block model. BuildRigMesh and BuildTemplateSkeleton turn the
 * two models into input for the skeleton embedding, and TransferRig takes the embedded joints
 * back, moves them onto block centres, gives each detected cube one bone and saves the target.
 * TransferRig works in the frame of the prepared mesh, reached by p * m_Scale + m_Offset, and
 * returns to the model's own frame before saving. BindTargetModelDefault needs no embedding and
 * puts all vertices on bone 0. Both ways copy the template's bones and animations through
 * CopyTemplateRig.
 */
#include "blockworld/bmax/RigTransfer.h"

#include "blockworld/autorig/VisTester.h"
#include "character/KelmXModel.h"
#include "character/animation/Bone.h"
#include "util/Logger.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

using Pinocchio::Mesh;
using Pinocchio::Skeleton;
typedef Pinocchio::Vector3 PVec;

namespace KelmEngine
{
	namespace
	{
		PVec ToP(const Vector3& v) { return PVec(v.x, v.y, v.z); }
		Vector3 FromP(const PVec& v) { return Vector3((float)v[0], (float)v[1], (float)v[2]); }
	}

	// A pass whose range runs past the index array is skipped whole, and an index past the
	// vertices becomes 0 so that the grouping in threes survives. With a geoset starting at vertex
	// 24, index 5 becomes 29. A model without passes has its indices read as absolute.
	std::vector<int> RigTransfer::AbsoluteIndices(const CKelmXModel& model)
	{
		std::vector<int> out;
		out.reserve(model.indices.size());
		for (const ModelRenderPass& pass : model.passes)
		{
			const uint64_t start = pass.GetStartIndex(), end = start + pass.indexCount;
			if (end > model.indices.size())
				continue;
			const uint64_t base = (pass.geoset >= 0 && pass.geoset < (int)model.geosets.size()) ? model.geosets[(size_t)pass.geoset].GetVertexStart() : 0;
			for (uint64_t k = start; k < end; ++k)
			{
				const uint64_t v = base + model.indices[k];
				out.push_back(v < model.vertices.size() ? (int)v : 0);
			}
		}
		if (model.passes.empty())
			for (uint16_t i : model.indices)
				out.push_back(i < model.vertices.size() ? (int)i : 0);
		return out;
	}

	std::unique_ptr<Mesh> RigTransfer::BuildRigMesh(const CKelmXModel& model, bool templateForm)
	{
		const std::vector<ModelVertex>& vertices = model.vertices;
		// Fewer than two vertices give no weld tolerance: not a mesh.
		if (vertices.size() < 2)
			return nullptr;
		// The first two vertices set the scale: if they are 1 apart, points closer than 0.1 weld.
		// If they coincide the tolerance is 0 and nothing welds, because the comparison is strict.
		const double tolerance = 0.1 * (double)(vertices[1].pos - vertices[0].pos).length();
		std::vector<int> representative(vertices.size());
		std::vector<int> meshIndex(vertices.size(), -1);
		auto mesh = std::make_unique<Mesh>();
		for (size_t i = 0; i < vertices.size(); ++i)
		{
			int rep = (int)i;
			for (size_t j = i; j-- > 0;)
			{
				// Comparing with representatives only keeps welding one level deep: a
				// representative always stands for itself, so meshIndex is set wherever the face
				// loop looks it up.
				if (representative[j] != (int)j)
					continue;
				if ((double)(vertices[i].pos - vertices[j].pos).length() < tolerance)
				{
					rep = (int)j;
					break;
				}
			}
			representative[i] = rep;
			if (rep == (int)i)
			{
				meshIndex[i] = (int)mesh->m_Vertices.size();
				Pinocchio::MeshVertex v;
				v.pos = ToP(vertices[i].pos);
				mesh->m_Vertices.push_back(v);
			}
		}
		const std::vector<int> absolute = AbsoluteIndices(model);
		const size_t faceCount = absolute.size() / 3;
		std::vector<int> faces(faceCount * 3);
		for (size_t k = 0; k < faceCount * 3; ++k)
			faces[k] = meshIndex[(size_t)representative[(size_t)absolute[k]]];
		std::vector<PVec> normals(faceCount);
		std::vector<bool> hasNormal(faceCount, false);
		auto normalOf = [&](size_t f) -> const PVec& {
			if (!hasNormal[f])
			{
				const PVec& a = mesh->m_Vertices[(size_t)faces[3 * f]].pos;
				const PVec& b = mesh->m_Vertices[(size_t)faces[3 * f + 1]].pos;
				const PVec& c = mesh->m_Vertices[(size_t)faces[3 * f + 2]].pos;
				const PVec n = Pinocchio::cross(b - a, c - a);
				const double len = Pinocchio::length(n);
				// A face without area keeps its zero normal instead of dividing by zero, and then
				// counts as parallel to any other face in overlap.
				normals[f] = len > 0 ? n * (1.0 / len) : n;
				hasNormal[f] = true;
			}
			return normals[f];
		};
		// Two faces overlap if they have the same three corners, or if they share an edge, are
		// parallel and lie on the same side of it. On a unit square, (0,0) (1,0) (1,1) and (0,0)
		// (1,0) (0,1) share the bottom edge and the dot product is 1, so they overlap. This
		// catches touching squares cut along different diagonals. The two halves of one square
		// give 0 and stay apart. The normals may point in opposite directions, since the cross
		// product is zero for these too.
		auto overlap = [&](size_t f, size_t g) {
			int shared = 0, sharedVertex = -1;
			for (int i = 0; i < 3; ++i)
				for (int j = 0; j < 3; ++j)
					if (faces[3 * f + i] == faces[3 * g + j])
					{
						++shared;
						sharedVertex = faces[3 * f + i];
					}
			if (shared == 3)
				return true;
			if (shared != 2 || Pinocchio::length(Pinocchio::cross(normalOf(f), normalOf(g))) >= 1e-8)
				return false;
			auto third = [&](size_t face) {
				for (int i = 0; i < 3; ++i)
				{
					const int v = faces[3 * face + i];
					bool inOther = false;
					for (int j = 0; j < 3; ++j)
						inOther |= v == faces[3 * (face == f ? g : f) + j];
					if (!inOther)
						return v;
				}
				return faces[3 * face];
			};
			const PVec& o = mesh->m_Vertices[(size_t)sharedVertex].pos;
			return Pinocchio::dot(mesh->m_Vertices[(size_t)third(f)].pos - o, mesh->m_Vertices[(size_t)third(g)].pos - o) > 1e-8;
		};
		// Only faces sharing a vertex can overlap: candidates come from the vertex's faces.
		std::vector<std::vector<int>> facesOfVertex(mesh->m_Vertices.size());
		for (size_t f = 0; f < faceCount; ++f)
			for (int i = 0; i < 3; ++i)
			{
				auto& list = facesOfVertex[(size_t)faces[3 * f + i]];
				// Faces arrive in rising order, so looking at the last entry is enough to list a
				// face once when two of its corners were welded together.
				if (list.empty() || list.back() != (int)f)
					list.push_back((int)f);
			}
		std::vector<bool> dropped(faceCount, false);
		for (size_t f = 0; f < faceCount; ++f)
		{
			if (dropped[f])
				continue;
			// Faces cancel in pairs, each with its lowest-numbered overlapping successor, because
			// a wall between two touching blocks is present once from either side. faceCount means
			// no partner. Of three mutually overlapping faces 0, 1 and 2, the first two go and 2
			// stays.
			size_t best = faceCount;
			for (int i = 0; i < 3; ++i)
				for (int g : facesOfVertex[(size_t)faces[3 * f + i]])
					if ((size_t)g > f && (size_t)g < best && !dropped[(size_t)g] && overlap(f, (size_t)g))
						best = (size_t)g;
			if (best < faceCount)
			{
				dropped[f] = true;
				dropped[best] = true;
			}
		}
		for (size_t f = 0; f < faceCount; ++f)
		{
			if (dropped[f])
				continue;
			for (int i = 0; i < 3; ++i)
			{
				Pinocchio::MeshEdge e;
				e.vertex = faces[3 * f + i];
				mesh->m_Edges.push_back(e);
			}
		}
		// The template form ends here, with positions and edge vertices but without the topology,
		// the integrity check or the normalisation.
		if (templateForm)
			return mesh;
		mesh->fixDupFaces();
		// Topology is built from the faces left after the duplicate fix, and the check must pass
		// before normals are computed. Normalisation comes last; TransferRig reads the resulting
		// m_Offset and m_Scale.
		mesh->computeTopology();
		if (!mesh->integrityCheck())
		{
			CLogger::GetSingleton().WriteFormated("Failed to pass mesh integrity check!\n");
			return nullptr;
		}
		mesh->computeVertexNormals();
		mesh->normalizeBoundingBox();
		if (mesh->m_Vertices.empty())
			return nullptr;
		return mesh;
	}

	std::unique_ptr<Skeleton> RigTransfer::BuildTemplateSkeleton(const CKelmXModel& model, const PVec& offset, double scale)
	{
		const int n = (int)model.bones.size();
		std::vector<int> children(n, 0);
		for (const Bone& b : model.bones)
			if (b.parentIndex >= 0 && b.parentIndex < n)
				++children[(size_t)b.parentIndex];
		std::vector<int> order(n);
		for (int i = 0; i < n; ++i)
			order[(size_t)i] = i;
		// Bones with more children come first, and on a tie the higher index. With bone 0 as root,
		// bone 1 as its child and bones 2 to 4 under bone 1, this gives 1, 0, 4, 3, 2; the loop
		// below then moves the root forward to give 0, 1, 4, 3, 2.
		std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return children[(size_t)a] != children[(size_t)b] ? children[(size_t)a] > children[(size_t)b] : a > b; });
		for (size_t k = 1; k < order.size(); ++k)
			if (model.bones[(size_t)order[k]].parentIndex < 0)
			{
				const int root = order[k];
				order.erase(order.begin() + (long)k);
				order.insert(order.begin(), root);
				break;
			}
		auto skeleton = std::make_unique<Skeleton>();
		for (int i : order)
		{
			const Bone& b = model.bones[(size_t)i];
			const int p = b.parentIndex;
			// Joints are linked by name; a parent index out of range gives an empty parent name,
			// as for a root.
			skeleton->MakeJoint(b.GetName(), ToP(b.GetPivotPoint()) * scale + offset, (p >= 0 && p < n) ? model.bones[(size_t)p].GetName() : std::string());
		}
		if (n == 0 || !skeleton->IsWellConnected())
			return nullptr;
		skeleton->MakeSymmetric();
		skeleton->InitCompressed();
		skeleton->MarkLabels();
		return skeleton;
	}

	// Relies on each block's indices standing together: 6 sides of 2 triangles make 36 indices,
	// and 4 unshared corners a side make 24 vertices. A run with another count is skipped, and the
	// next still starts 36 further on. positions must run parallel to model.vertices.
	std::vector<RigCube> RigTransfer::DetectCubes(const CKelmXModel& model, const std::vector<PVec>& positions)
	{
		std::vector<RigCube> cubes;
		if (positions.size() < 2)
			return cubes;
		// The first two positions are taken as a cube edge, and the 5 percent on top gives the
		// touching test in TransferRig room for rounding.
		const double s = 1.05 * Pinocchio::length(positions[1] - positions[0]);
		const std::vector<int> indices = AbsoluteIndices(model);
		for (size_t start = 0; start + 36 <= indices.size(); start += 36)
		{
			std::set<int> distinct(indices.begin() + (long)start, indices.begin() + (long)start + 36);
			if (distinct.size() != 24)
			{
				CLogger::GetSingleton().WriteFormated("Wrong cube vertex number.\n");
				continue;
			}
			RigCube cube;
			cube.vertices.assign(distinct.begin(), distinct.end());
			PVec lo(DBL_MAX), hi(-DBL_MAX);
			for (int v : cube.vertices)
				for (int a = 0; a < 3; ++a)
				{
					lo[a] = std::min(lo[a], positions[(size_t)v][a]);
					hi[a] = std::max(hi[a], positions[(size_t)v][a]);
				}
			cube.center = (lo + hi) * 0.5;
			cube.color = model.vertices[(size_t)cube.vertices.front()].color0;
			cube.size = s;
			cubes.push_back(cube);
		}
		return cubes;
	}

	void RigTransfer::SnapJointsToCubes(const std::vector<RigCube>& cubes, std::vector<PVec>& joints)
	{
		// Without a complete cube the joints stay where the embedding put them.
		if (cubes.empty())
			return;
		for (PVec& joint : joints)
		{
			size_t best = 0;
			double bestDistance = DBL_MAX;
			for (size_t i = 0; i < cubes.size(); ++i)
			{
				// Squared distance gives the same order as distance. On a tie the earlier cube
				// wins, and several joints may end on one centre.
				const double d = Pinocchio::lengthsq(cubes[i].center - joint);
				if (d < bestDistance)
				{
					bestDistance = d;
					best = i;
				}
			}
			joint = cubes[best].center;
		}
	}

	// Colours belong together when red, green and blue differ by one common factor, as in shades
	// of one hue. 0xFF804020 and 0xFF402010 give ratios 2, 2, 2 and match; against 0xFF402020 they
	// are 2, 2, 1 and do not. Alpha counts only in the black test, where opaque black matches
	// nothing but itself.
	bool RigTransfer::SameColourFamily(uint32_t a, uint32_t b)
	{
		auto channels = [](uint32_t c, double* out) {
			out[0] = ((c >> 16) & 0xFF) / 255.0;
			out[1] = ((c >> 8) & 0xFF) / 255.0;
			out[2] = (c & 0xFF) / 255.0;
			out[3] = ((c >> 24) & 0xFF) / 255.0;
		};
		double x[4], y[4];
		channels(a, x);
		channels(b, y);
		auto black = [](const double* c) { return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 1; };
		if (black(x) != black(y))
			return false;
		const bool firstLarger = x[0] > y[0] || x[1] > y[1] || x[2] > y[2];
		double r[3];
		for (int i = 0; i < 3; ++i)
		{
			const double num = firstLarger ? x[i] : y[i], den = firstLarger ? y[i] : x[i];
			r[i] = den == 0 ? 0 : std::fabs(num / den);
		}
		std::sort(r, r + 3);
		if (r[0] > 0)
			return r[1] - r[0] < 1e-6 && r[2] - r[1] < 1e-6;
		// With a zero among the ratios, the other two must agree, or just one may be above zero:
		// 0xFF804000 and 0xFF402000 give 0, 2, 2 and match.
		return r[1] == 0 || r[2] - r[1] < 1e-6;
	}

	namespace
	{
		/** The header, flags, render method, bones (translation keys scaled by k) and
		* animations of the template, on the target. */
		void CopyTemplateRig(CKelmXModel& target, const CKelmXModel& templ)
		{
			// Asked before the header is replaced, so the answer describes the target as it came
			// in.
			const bool blockMax = target.IsBmaxModel();
			KelmXHeaderDef header = target.GetHeader();
			header.type = templ.GetHeader().type;
			header.AnimationBitwise = templ.GetHeader().AnimationBitwise;
			target.SetHeader(header);
			const uint32_t bits = header.AnimationBitwise;
			// The top three bits stay the target's own and the lower five are rebuilt from the
			// template. Flags of 0x40 with AnimationBitwise 0x13 give 0x40 + 0x01 + 0x06 + 0x10 =
			// 0x57.
			uint8_t flags = (uint8_t)(target.flags & 0xE0);
			if (bits != 0)
				flags |= 0x01;
			flags |= (uint8_t)((bits & 0x7) << 1);
			if (bits & 0x10)
				flags |= 0x10;
			target.flags = flags;
			target.SetRenderMethod(blockMax ? CKelmXModel::BMAX_MODEL : ((flags & 0x01) ? CKelmXModel::SOFT_ANIM : CKelmXModel::NO_ANIM));
			const float templateRadius = templ.GetBoundingRadius();
			// Movement grows with the size of the model: radii of 3 for the target and 2 for the
			// template give k = 1.5, so a translation key of 4 becomes 6. A template radius of 0
			// leaves movement unscaled.
			const float k = templateRadius != 0.f ? target.GetBoundingRadius() / templateRadius : 1.f;
			target.bones = templ.bones;
			for (Bone& b : target.bones)
				for (Vector3& t : b.trans.keyValues)
					t = t * k;
			target.anims = templ.anims;
			for (ModelAnimation& a : target.anims)
				if (a.moveSpeed != 0.f)
					a.moveSpeed *= k;
			target.texAnims = templ.texAnims;
			// The old indices referred to the animation list just replaced.
			target.CurrentAnim = target.NextAnim = target.BlendingAnim = AnimIndex();
			target.UpperAnim = target.UpperBlendingAnim = AnimIndex();
			target.blendingFactor = 0.f;
			target.upperBlendingFactor = 0.f;
		}
	}

	bool RigTransfer::TransferRig(CKelmXModel& target, const CKelmXModel& templ, const Mesh& prepared, const Skeleton& skeleton, std::vector<PVec> joints,
		const Pinocchio::VisTester& tester, const std::string& outputPath)
	{
		const PVec offset = prepared.m_Offset;
		const double scale = prepared.m_Scale;
		std::vector<PVec> positions(target.vertices.size());
		for (size_t i = 0; i < target.vertices.size(); ++i)
		{
			positions[i] = ToP(target.vertices[i].pos) * scale + offset;
			// The vertices themselves move into the rigging frame here, so every path to the save
			// has to pass the conversion back at the end.
			target.vertices[i].pos = FromP(positions[i]);
		}
		std::vector<RigCube> cubes = DetectCubes(target, positions);
		SnapJointsToCubes(cubes, joints);
		CopyTemplateRig(target, templ);
		// Without cubes s is 0, and the cube loops below have nothing to do.
		const double s = cubes.empty() ? 0 : cubes.front().size;

		std::map<std::string, int> boneByName;
		// emplace keeps the first bone when names repeat.
		for (size_t i = 0; i < target.bones.size(); ++i)
			boneByName.emplace(target.bones[i].GetName(), (int)i);
		auto boneNamed = [&](const std::string& name) -> Bone* {
			auto it = boneByName.find(name);
			return it == boneByName.end() ? nullptr : &target.bones[(size_t)it->second];
		};
		for (size_t j = 0; j < joints.size() && j < skeleton.fullParent.size(); ++j)
		{
			auto name = skeleton.indexToName.find((int)j);
			if (name != skeleton.indexToName.end())
				if (Bone* b = boneNamed(name->second))
					b->pivot = FromP(joints[j]);
		}
		// Feet: a foot far from its parent horizontally pulls the parent onto the farthest
		// visible cube right above or below the foot.
		for (size_t j = 0; j < skeleton.fullParent.size() && j < skeleton.fullToCompressed.size(); ++j)
		{
			const int p = skeleton.fullParent[j];
			// Foot flags are stored per compressed joint, so the full index is translated first; a
			// joint with no valid compressed index is no foot.
			const int compressed = skeleton.fullToCompressed[j];
			const bool isFoot = compressed >= 0 && compressed < (int)skeleton.compressedFeet.size() && skeleton.compressedFeet[(size_t)compressed];
			if (!isFoot || p < 0)
				continue;
			Bone* foot = boneNamed(skeleton.indexToName.at((int)j));
			Bone* parent = boneNamed(skeleton.indexToName.at(p));
			if (!foot || !parent)
				continue;
			const PVec J = ToP(foot->pivot), P = ToP(parent->pivot);
			// Y is height here, so only X and Z count. With s = 1.05, a parent up to 0.525 away
			// sideways stays where it is.
			if (std::hypot(J[0] - P[0], J[2] - P[2]) <= 0.5 * s)
				continue;
			const RigCube* chosen = nullptr;
			double farthest = -1;
			for (const RigCube& c : cubes)
			{
				// Keeps cubes in the foot's own column and leaves out the one the foot stands in,
				// whose height is nearly the same.
				if (std::hypot(c.center[0] - J[0], c.center[2] - J[2]) > 0.2 * s || std::fabs(c.center[1] - J[1]) <= 0.2 * s)
					continue;
				if (!tester.canSee(J, c.center))
					continue;
				const double d = Pinocchio::length(c.center - J);
				if (d > farthest)
				{
					farthest = d;
					chosen = &c;
				}
			}
			if (chosen)
				parent->pivot = FromP(chosen->center);
		}
		// Direct binding: the nearest bone that sees the cube's centre from its pivot.
		for (RigCube& c : cubes)
		{
			int best = -1;
			double bestDistance = DBL_MAX;
			for (size_t i = 0; i < target.bones.size(); ++i)
			{
				const PVec pivot = ToP(target.bones[i].pivot);
				// The line of sight ends 5 percent short of the centre, at 0.95 for a pivot at 0
				// and a centre at 1.
				if (!tester.canSee(pivot + (c.center - pivot) * 0.95, pivot))
					continue;
				const double d = Pinocchio::length(c.center - pivot);
				if (d < bestDistance)
				{
					bestDistance = d;
					best = (int)i;
				}
			}
			// Only a pivot practically on the cube's centre binds it, which the snapping of joints
			// makes possible. The other cubes get their bone from neighbours below.
			if (best >= 0 && bestDistance < 0.2 * s)
			{
				c.bone = (uint8_t)best;
				c.bound = true;
			}
		}
		// Colour groups, then components of touching cubes within each group.
		std::vector<std::vector<int>> groups;
		for (size_t i = 0; i < cubes.size(); ++i)
		{
			bool placed = false;
			for (auto& g : groups)
				if (SameColourFamily(cubes[(size_t)g.front()].color, cubes[i].color))
				{
					g.push_back((int)i);
					placed = true;
					break;
				}
			if (!placed)
				groups.push_back({(int)i});
		}
		// With an edge of 1, s is 1.05: cubes side by side are 1 apart and touch, while cubes
		// meeting only along an edge are about 1.41 apart and do not.
		auto touching = [&](int a, int b) { return Pinocchio::length(cubes[(size_t)a].center - cubes[(size_t)b].center) < s; };
		std::vector<std::vector<int>> components;
		for (const auto& g : groups)
		{
			std::vector<int> left = g;
			while (!left.empty())
			{
				std::vector<int> component{left.front()};
				std::vector<bool> taken(left.size(), false);
				taken[0] = true;
				// component serves as its own queue and grows during the loop, which is why it is
				// walked by index. The first cube is always taken, so left shrinks each time and
				// the outer loop ends.
				for (size_t head = 0; head < component.size(); ++head)
					for (size_t k = 0; k < left.size(); ++k)
						if (!taken[k] && touching(component[head], left[k]))
						{
							taken[k] = true;
							component.push_back(left[k]);
						}
				std::vector<int> rest;
				for (size_t k = 0; k < left.size(); ++k)
					if (!taken[k])
						rest.push_back(left[k]);
				left.swap(rest);
				components.push_back(component);
			}
		}
		std::vector<std::vector<int>> bound;
		std::deque<std::vector<int>> pending;
		for (const auto& comp : components)
		{
			std::vector<int> directly;
			for (int c : comp)
				if (cubes[(size_t)c].bound)
					directly.push_back(c);
			if (directly.empty())
			{
				pending.push_back(comp);
				continue;
			}
			std::vector<uint8_t> bones(comp.size());
			for (size_t k = 0; k < comp.size(); ++k)
			{
				// Each cube takes the bone of the nearest directly bound cube in its component. A
				// bound cube is at distance 0 from itself, so it keeps its own bone unless another
				// bound cube shares its centre.
				int nearest = directly.front();
				double nd = DBL_MAX;
				for (int d : directly)
				{
					const double dist = Pinocchio::length(cubes[(size_t)d].center - cubes[(size_t)comp[k]].center);
					if (dist < nd)
					{
						nd = dist;
						nearest = d;
					}
				}
				bones[k] = cubes[(size_t)nearest].bone;
			}
			for (size_t k = 0; k < comp.size(); ++k)
			{
				cubes[(size_t)comp[k]].bone = bones[k];
				cubes[(size_t)comp[k]].bound = true;
			}
			bound.push_back(comp);
		}
		// Propagation; a full round over the pending list that binds nothing ends it, and what is
		// left takes bone 0.
		size_t idleRounds = 0;
		while (!pending.empty() && idleRounds < pending.size())
		{
			// Components are taken from the back and return to the front when no host is found, so
			// all the others are tried before one comes up again.
			std::vector<int> comp = pending.back();
			pending.pop_back();
			const std::vector<int>* host = nullptr;
			for (const auto& b : bound)
			{
				for (int x : b)
				{
					for (int y : comp)
						if (touching(x, y))
						{
							host = &b;
							break;
						}
					if (host)
						break;
				}
				if (host)
					break;
			}
			if (!host)
			{
				pending.push_front(comp);
				++idleRounds;
				continue;
			}
			// The new component may be the host that earlier failures lacked, so the count of
			// misses starts over.
			idleRounds = 0;
			// host points into bound, and the push_back below may move its elements, so the bone
			// is read first.
			const uint8_t bone = cubes[(size_t)host->front()].bone;
			for (int y : comp)
			{
				cubes[(size_t)y].bone = bone;
				cubes[(size_t)y].bound = true;
			}
			bound.push_back(comp);
		}
		for (const auto& comp : pending)
			for (int y : comp)
			{
				cubes[(size_t)y].bone = 0;
				cubes[(size_t)y].bound = true;
			}
		for (const RigCube& c : cubes)
			for (int v : c.vertices)
			{
				// Only the first bone slot is written, with full weight, so a block moves rigidly
				// with one bone. Vertices outside the detected cubes are not touched here.
				target.vertices[(size_t)v].bones[0] = c.bone;
				target.vertices[(size_t)v].weights[0] = 255;
			}
		// Back into the model's own frame.
		for (ModelVertex& v : target.vertices)
			v.pos = FromP((ToP(v.pos) - offset) * (1.0 / scale));
		for (Bone& b : target.bones)
			b.pivot = FromP((ToP(b.pivot) - offset) * (1.0 / scale));
		return target.SaveToDisk(outputPath);
	}

	bool RigTransfer::BindTargetModelDefault(CKelmXModel& target, const CKelmXModel& templ, const std::string& outputPath)
	{
		CopyTemplateRig(target, templ);
		for (ModelVertex& v : target.vertices)
		{
			v.bones[0] = 0;
			v.weights[0] = 255;
		}
		return target.SaveToDisk(outputPath);
	}
}
