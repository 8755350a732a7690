/*
 * Turns a model's bones into a glTF skin with one node per bone, and its animations into glTF
 * animations whose keys are written bone by bone. ExportSkin has to run first, because
 * ExportAnimation takes the skin and relies on joint i standing for bone i. The rest pose and the
 * keys go through the same helpers, which conjugate rotations and fold a bone's pivot into its
 * translation, so both describe a joint in the same terms. An animation gets its index and its
 * place in the gltf object last, once it is known to have channels.
 */
#include "model/gltf/GltfModel.h"

#include "model/gltf/GltfAccessorFill.h"

#include "character/KelmXModel.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstdint>

namespace KelmEngine
{
	namespace
	{
		/** Whether the track has keys for the animation: used, with a range entry inside its
		* keys. A track without one counts as unused and gives its neutral value. */
		template <class Track>
		bool TrackHasKeys(const Track& track, int anim)
		{
			if (!track.isUsed || anim < 0 || anim >= (int)track.animRanges.size())
				return false;
			const AnimRange& range = track.animRanges[(size_t)anim];
			const size_t keys = std::min(track.keyTimes.size(), track.keyValues.size());
			// The last key belongs to the range, so it must lie below the shorter of the two
			// arrays. With 5 times and 4 values the range 0 to 4 is refused whole, not cut down to
			// 3.
			return range.first <= range.second && range.second < keys;
		}

		template <class Track, class T>
		T TrackValue(const Track& track, int anim, int time, const T& neutral)
		{
			return TrackHasKeys(track, anim) ? track.GetValueAt(anim, time) : neutral;
		}

		Quaternion Conjugated(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, q.w); }

		/** A joint's translation: t + p - p·S·R with the pivot p, else t. */
		Vector3 JointTranslation(const Bone& bone, const Vector3& t, const Vector3& s, const Quaternion& rotation)
		{
			if (!bone.usesPivot)
				return t;
			const Vector3& p = bone.pivot;
			Matrix4 m = Matrix4::IDENTITY;
			m.setTrans(Vector3(-p.x, -p.y, -p.z));
			Matrix4 scaling = Matrix4::IDENTITY;
			scaling.setScale(s);
			Matrix4 turn;
			rotation.ToRotationMatrix(turn, Vector3(0.f, 0.f, 0.f));
			// The pivot moves to the origin first, then scale and rotation act. With p = (2,0,0),
			// scale 3, no rotation and t = 0 the result is -6 + 2 = -4, and the pivot point stays
			// put: 2 * 3 - 4 = 2.
			m = m.Multiply4x3(scaling).Multiply4x3(turn);
			return m.getTrans() + t + p;
		}

		/** The position of the animation a skin takes its rest pose from. */
		int PoseAnimation(const CKelmXModel& model)
		{
			const int count = model.GetAnimationCount();
			if (count == 0)
				return 0;
			// The lowest ID that resolves wins. If none does, -1 fails the check in TrackHasKeys,
			// so each track gives its neutral value.
			for (int id = 0; id < count; ++id)
			{
				const AnimIndex found = model.GetAnimIndexByID(id);
				if (found.IsValid())
					return found.animIndex;
			}
			return -1;
		}

		struct KeyRange
		{
			// Needed because first = last = 0 is also a proper range of one key.
			bool valid = false;
			uint32_t first = 0;
			uint32_t last = 0;
			uint32_t Count() const { return valid ? last - first + 1 : 0; }
		};

		template <class Track>
		KeyRange RangeOf(const Track& track, int anim)
		{
			KeyRange r;
			if (TrackHasKeys(track, anim))
			{
				r.valid = true;
				r.first = track.animRanges[(size_t)anim].first;
				r.last = track.animRanges[(size_t)anim].second;
			}
			return r;
		}
	}

	std::shared_ptr<GLTFSkin> GltfModel::ExportSkin(CKelmXModel* model, const std::shared_ptr<GLTFNode>& meshNode)
	{
		auto skin = std::make_shared<GLTFSkin>();
		gltf->skins.push_back(skin);
		skin->inverseBindMatrices = ExportMatrices(model);
		skin->index = skinIndex++;
		const size_t count = model->bones.size();
		skin->joints.resize(count);

		const int pose = PoseAnimation(*model);
		// All nodes are made before any are linked, since a parent may come after its child in the
		// bone list.
		for (size_t i = 0; i < count; ++i)
		{
			const Bone& bone = model->bones[i];
			auto node = ExportNode();
			node->boneIndex = (int32_t)i;
			Vector3 t(0.f, 0.f, 0.f), s(1.f, 1.f, 1.f);
			Quaternion r = Quaternion::IDENTITY;
			if (bone.trans.isUsed || bone.rot.isUsed || bone.scale.isUsed)
			{
				s = TrackValue(bone.scale, pose, 0, Vector3(1.f, 1.f, 1.f));
				r = Conjugated(TrackValue(bone.rot, pose, 0, Quaternion::IDENTITY));
				t = JointTranslation(bone, TrackValue(bone.trans, pose, 0, Vector3(0.f, 0.f, 0.f)), s, r);
			}
			node->translation = std::make_shared<Vector3>(t);
			node->rotation = std::make_shared<Quaternion>(r);
			node->scale = std::make_shared<Vector3>(s);
			skin->joints[i] = node;
		}
		for (size_t i = 0; i < count; ++i)
		{
			// A bone whose parent is negative, past the list or the bone itself is a root and
			// hangs below the mesh node.
			const int32_t parent = model->bones[i].parentIndex;
			if (parent >= 0 && (size_t)parent < count && (size_t)parent != i)
				skin->joints[(size_t)parent]->children.push_back(skin->joints[i]->index);
			else
				meshNode->children.push_back(skin->joints[i]->index);
		}
		return skin;
	}

	std::shared_ptr<GLTFAnimation> GltfModel::ExportAnimation(CKelmXModel* model, uint32_t animIndex, const std::shared_ptr<GLTFSkin>& skin)
	{
		auto animation = std::make_shared<GLTFAnimation>();
		const ModelAnimation* anim = model->GetModelAnimByIndex((int)animIndex);
		if (!anim)
			return LeaveOutUnlessAnimated(animation, animIndex);
		const int a = (int)animIndex;
		const int start = (int)anim->timeStart;

		for (size_t b = 0; b < model->bones.size() && b < skin->joints.size(); ++b)
		{
			const Bone& bone = model->bones[b];
			// The order translation, rotation, scale is also that of source, of outputs and of the
			// channel path, so the four must change together.
			const KeyRange ranges[3] = {RangeOf(bone.trans, a), RangeOf(bone.rot, a), RangeOf(bone.scale, a)};
			if (!ranges[0].valid && !ranges[1].valid && !ranges[2].valid)
				continue;
			// The range with the most keys; on a tie scale, then translation, then rotation.
			int pick = -1;
			for (int candidate : {2, 0, 1})
				if (ranges[candidate].valid && (pick < 0 || ranges[candidate].Count() > ranges[pick].Count()))
					pick = candidate;
			int source = pick;
			// Finds the first track with the very same range as the picked one and takes its key
			// times. The picked range matches itself, so the search succeeds, and the equal range
			// keeps times[k] inside the array.
			for (int j = 0; j < 3; ++j)
				if (ranges[j].valid && ranges[j].first == ranges[pick].first && ranges[j].last == ranges[pick].last)
				{
					source = j;
					break;
				}
			const KeyRange& keyRange = ranges[pick];
			const std::vector<int32_t>& times = source == 0 ? bone.trans.keyTimes : source == 1 ? bone.rot.keyTimes : bone.scale.keyTimes;

			// A range starts at the last key at or before the animation's start: such a key is
			// written at time 0 with the values at the start, so no time is negative.
			// Times must rise from key to key: of keys sharing a time (an import truncates
			// frame times to whole milliseconds) the first is written.
			std::vector<uint32_t> keys;
			keys.reserve(keyRange.Count());
			int64_t lastTime = INT64_MIN;
			for (uint32_t k = keyRange.first; k <= keyRange.last; ++k)
			{
				// With a start of 1000, the key at 900 is dropped if the next is at 1000, but kept
				// if the next is at 1033. The last key is not dropped here, so at least one key is
				// written.
				if (times[k] < start && k < keyRange.last && times[k + 1] <= start)
					continue;
				const int64_t at = std::max<int64_t>(times[k], start);
				if (at <= lastTime)
					continue;
				lastTime = at;
				keys.push_back(k);
			}

			const uint32_t n = (uint32_t)keys.size();
			auto input = ExportAccessor(n, SCALAR, FLOAT, NONE_TARGET);
			auto translations = ExportAccessor(n, VEC3, FLOAT, NONE_TARGET);
			auto rotations = ExportAccessor(n, VEC4, FLOAT, NONE_TARGET);
			auto scales = ExportAccessor(n, VEC3, FLOAT, NONE_TARGET);
			for (uint32_t k : keys)
			{
				const int tau = times[k];
				const bool early = tau < start;
				const int at = early ? start : tau;
				Vector3 t = TrackValue(bone.trans, a, at, Vector3(0.f, 0.f, 0.f));
				Quaternion q = TrackValue(bone.rot, a, at, Quaternion::IDENTITY);
				Vector3 s = TrackValue(bone.scale, a, at, Vector3(1.f, 1.f, 1.f));
				// Past the start, the source track's stored value replaces the looked-up one, so
				// its keys are written exactly. An early key keeps the values looked up at the
				// start.
				if (!early)
				{
					if (source == 0)
						t = bone.trans.keyValues[k];
					else if (source == 1)
						q = bone.rot.keyValues[k];
					else
						s = bone.scale.keyValues[k];
				}
				const Quaternion r = Conjugated(q);
				const Vector3 written = JointTranslation(bone, t, s, r);
				// The difference is taken in 64 bits so that it cannot overflow; start 1000 and
				// key 1033 give 0.033 seconds.
				const float seconds = early ? 0.f : (float)((double)((int64_t)tau - start) / 1000.0);
				AppendGltfFloat(*input, 0, seconds);
				const float tv[3] = {written.x, written.y, written.z};
				const float rv[4] = {r.x, r.y, r.z, r.w};
				const float sv[3] = {s.x, s.y, s.z};
				for (size_t j = 0; j < 3; ++j)
				{
					AppendGltfFloat(*translations, j, tv[j]);
					AppendGltfFloat(*scales, j, sv[j]);
				}
				for (size_t j = 0; j < 4; ++j)
					AppendGltfFloat(*rotations, j, rv[j]);
			}
			for (const auto& accessor : {input, translations, rotations, scales})
				PointGltfViewAtValues(*accessor->bufferView);

			const std::shared_ptr<GLTFAccessor> outputs[3] = {translations, rotations, scales};
			// Samplers already there belong to earlier bones: the second animated bone has base 3
			// and its channels use samplers 3 to 5.
			const int32_t base = (int32_t)animation->samplers.size();
			for (int32_t j = 0; j < 3; ++j)
			{
				GLTFAnimationSampler sampler;
				sampler.input = input;
				sampler.output = outputs[j];
				sampler.interpolation = 0;
				animation->samplers.push_back(sampler);
			}
			for (int32_t j = 0; j < 3; ++j)
			{
				GLTFAnimationChannel channel;
				channel.sampler = base + j;
				channel.node = (int32_t)skin->joints[b]->index;
				channel.path = j;
				animation->channels.push_back(channel);
			}
		}
		return LeaveOutUnlessAnimated(animation, animIndex);
	}

	std::shared_ptr<GLTFAnimation> GltfModel::LeaveOutUnlessAnimated(const std::shared_ptr<GLTFAnimation>& animation, uint32_t animIndex)
	{
		// glTF wants at least one channel and one sampler in an animation: one that moves no
		// bone is no animation of the file
		if (animation->channels.empty())
		{
			CLogger::GetSingleton().WriteFormated("warning: glTF export: the model's animation %u animates no bone and is left out\n", animIndex);
			return nullptr;
		}
		// The counter moves on only for an animation that is kept, so one left out uses up no
		// index.
		animation->index = animationIndex++;
		gltf->animations.push_back(animation);
		return animation;
	}
}
