// HLSL to GLSL 1.20: glslang's HLSL front end (DX9-compatible mode) to SPIR-V,
// legalised, then SPIRV-Cross to GLSL 1.20 with plain uniforms. The names the
// engine relies on (uniforms, samplers, attributes, varyings) are fixed here.
#include "renderer/effects/HlslToGlsl.h"

#include "util/Logger.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <future>
#include <memory>
#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace KelmEngine
{
	namespace
	{
		struct HlslAttributeName
		{
			const char* semantic;
			const char* name;
		};

		const HlslAttributeName s_hlslAttributeNames[] = {
			{"POSITION", "a_position"}, {"POSITION0", "a_position"},
			{"NORMAL", "a_normal"}, {"NORMAL0", "a_normal"},
			{"COLOR", "a_color"}, {"COLOR0", "a_color"},
			{"COLOR1", "a_color2"},
			{"TEXCOORD", "a_texCoord"}, {"TEXCOORD0", "a_texCoord"},
			{"TEXCOORD1", "a_texCoord1"}, {"TEXCOORD2", "a_texCoord2"}, {"TEXCOORD3", "a_texCoord3"},
			{"BLENDWEIGHT", "a_blendWeight"}, {"BLENDWEIGHT0", "a_blendWeight"},
			{"BLENDINDICES", "a_blendIndex"}, {"BLENDINDICES0", "a_blendIndex"},
		};

		const char* HlslAttributeFor(const std::string& semantic)
		{
			for (const HlslAttributeName& a : s_hlslAttributeNames)
				if (semantic == a.semantic)
					return a.name;
			return nullptr;
		}

		bool IsSwizzledColor(const std::string& semantic)
		{
			return semantic == "COLOR" || semantic == "COLOR0" || semantic == "COLOR1" || semantic == "COLOR2" || semantic == "COLOR3";
		}

		std::string HlslUpper(std::string s)
		{
			for (char& c : s)
				c = (char)toupper((unsigned char)c);
			return s;
		}

		/** glslang's process-wide tables are built once and freed at exit. */
		void EnsureGlslangProcess()
		{
			static std::once_flag s_once;
			std::call_once(s_once, [] {
				glslang::InitializeProcess();
				std::atexit([] { glslang::FinalizeProcess(); });
			});
		}

		std::string SpirTypeName(const spirv_cross::SPIRType& type, const std::string& hlslType)
		{
			using spirv_cross::SPIRType;
			if (hlslType == "bool")
				return "bool";
			switch (type.basetype)
			{
			case SPIRType::Boolean:
				return type.vecsize == 1 ? "bool" : "bvec" + std::to_string(type.vecsize);
			case SPIRType::Int:
				return type.vecsize == 1 ? "int" : "ivec" + std::to_string(type.vecsize);
			case SPIRType::Float:
				if (type.columns > 1)
					return type.columns == type.vecsize ? "mat" + std::to_string(type.columns)
						: "mat" + std::to_string(type.columns) + "x" + std::to_string(type.vecsize);
				return type.vecsize == 1 ? "float" : "vec" + std::to_string(type.vecsize);
			case SPIRType::SampledImage:
			case SPIRType::Image:
			case SPIRType::Sampler:
				switch (type.image.dim)
				{
				case spv::Dim1D: return HlslUniformTypeName(23);
				case spv::Dim3D: return HlslUniformTypeName(27);
				case spv::DimCube: return HlslUniformTypeName(28);
				default: return HlslUniformTypeName(25);
				}
			case SPIRType::Struct:
				return HlslUniformTypeName(32);
			default:
				return HlslUniformTypeName(33);
			}
		}

		/** Where the text of one declaration line of the struct starts and ends. */
		void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
		{
			size_t at = 0;
			while ((at = text.find(from, at)) != std::string::npos)
			{
				text.replace(at, from.size(), to);
				at += to.size();
			}
		}

		/** The names a uniform block (the HLSL globals, or a cbuffer) gets in the
		* translated text, so that it can be found and flattened there. */
		std::string UniformBlockType(size_t block) { return "kelm_UniformBlock" + std::to_string(block); }
		std::string UniformBlockVariable(size_t block) { return "kelm_block" + std::to_string(block); }

		/** SPIRV-Cross writes each uniform block (the HLSL globals, each cbuffer) as
		* one struct uniform; GL programs find uniforms by their own names, so each
		* member becomes a uniform of its own. */
		bool FlattenUniformBlock(std::string& text, size_t block)
		{
			const std::string type = UniformBlockType(block), var = UniformBlockVariable(block);
			const std::string head = "struct " + type + "\n{\n";
			const size_t begin = text.find(head);
			if (begin == std::string::npos)
				return true;
			const size_t end = text.find("};\n", begin);
			if (end == std::string::npos)
				return false;
			std::string members;
			size_t at = begin + head.size();
			while (at < end)
			{
				size_t eol = text.find('\n', at);
				if (eol == std::string::npos || eol > end)
					eol = end;
				size_t first = text.find_first_not_of(' ', at);
				if (first < eol)
					members += "uniform " + text.substr(first, eol - first) + "\n";
				at = eol + 1;
			}
			text.replace(begin, end + 3 - begin, members);
			ReplaceAll(text, "uniform " + type + " " + var + ";\n", "");
			ReplaceAll(text, var + ".", "");
			return text.find(var) == std::string::npos;
		}

		struct HlslTranslation
		{
			bool ok = false;
			std::string glsl;
			std::vector<UniformInfo> uniforms;
			std::string log;
		};

		HlslTranslation TranslateHlsl(const std::string& code, const std::string& entry, EShLanguage stage)
		{
			HlslTranslation result;
			std::vector<HlslUniformDecl> decls;
			bool entryFound = false;
			std::string refusal;
			if (code.find_first_of(std::string_view("\0\xff", 2)) != std::string::npos)
			{
				// the front end reads either byte as the end of the text, so what it
				// parses is not what the checks below saw
				result.log = "ERROR: the shader text holds a byte 0 or 255\n";
				return result;
			}
			const std::string source = PrepareHlslSource(code, entry, stage, &decls, &entryFound, &refusal);
			if (!refusal.empty())
			{
				// The front end crashes on some broken global declarations and on
				// unnamed entry parameters; they are errors anyway.
				result.log = "ERROR: " + refusal + "\n";
				return result;
			}
			// A global declared twice is an error; the front end crashes on a second
			// declaration of another type, so it never sees one.
			for (size_t i = 0; i < decls.size(); ++i)
				for (size_t j = 0; j < i; ++j)
					if (decls[i].name == decls[j].name)
					{
						result.log = "ERROR: '" + decls[i].name + "' : redefinition\n";
						return result;
					}
			EnsureGlslangProcess();

			const ::EShLanguage language = stage == EShLangVertex ? ::EShLangVertex : ::EShLangFragment;
			const EShMessages messages = (EShMessages)(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
			const char* strings[] = {source.c_str()};
			int lengths[] = {(int)source.size()};
			const auto makeShader = [&] {
				auto shader = std::make_unique<glslang::TShader>(language);
				shader->setStringsWithLengths(strings, lengths, 1);
				shader->setEntryPoint(entry.c_str());
				shader->setSourceEntryPoint(entry.c_str());
				shader->setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
				shader->setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
				shader->setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
				shader->setEnvTargetHlslFunctionality1();
				shader->setAutoMapLocations(true);
				shader->setAutoMapBindings(true);
				return shader;
			};
			// The text as the parser sees it, after its macros are expanded: what
			// crashes the parser is looked for there, and one-component types are
			// rewritten there as scalars (then the parser reads that text).
			std::string expanded;
			{
				auto preprocessor = makeShader();
				glslang::TShader::ForbidIncluder noIncludes;
				if (!preprocessor->preprocess(GetDefaultResources(), 100, ENoProfile, false, false, messages, &expanded, noIncludes))
				{
					result.log = preprocessor->getInfoLog();
					return result;
				}
			}
			if (RewriteOneComponentTypes(expanded))
			{
				strings[0] = expanded.c_str();
				lengths[0] = (int)expanded.size();
			}
			const std::string hazard = FindHlslFrontEndHazard(expanded);
			if (!hazard.empty())
			{
				result.log = "ERROR: " + hazard + "\n";
				return result;
			}
			auto shader = makeShader();
			if (!shader->parse(GetDefaultResources(), 100, false, messages))
			{
				result.log = shader->getInfoLog();
				return result;
			}
			if (!entryFound)
			{
				// The front end would translate an empty main instead.
				result.log = "ERROR: entry point \"" + entry + "\" is not defined\n";
				return result;
			}
			glslang::TProgram program;
			program.addShader(shader.get());
			if (!program.link(messages) || !program.getIntermediate(language))
			{
				result.log = std::string(shader->getInfoLog()) + program.getInfoLog();
				return result;
			}
			std::vector<unsigned int> spirv;
			spv::SpvBuildLogger logger;
			glslang::SpvOptions options;
			options.disableOptimizer = false;
			options.validate = false;
			glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &options);
			if (spirv.empty())
			{
				result.log = logger.getAllMessages();
				return result;
			}

			try
			{
				spirv_cross::CompilerGLSL compiler(std::move(spirv));
				spirv_cross::CompilerGLSL::Options glslOptions = compiler.get_common_options();
				glslOptions.version = 120;
				glslOptions.es = false;
				glslOptions.vulkan_semantics = false;
				glslOptions.emit_uniform_buffer_as_plain_uniforms = true;
				glslOptions.enable_420pack_extension = false;
				compiler.set_common_options(glslOptions);

				const auto active = compiler.get_active_interface_variables();
				spirv_cross::ShaderResources resources = compiler.get_shader_resources(active);
				struct ColorInput
				{
					std::string name;
					std::string attribute;
					uint32_t width;
				};
				std::vector<ColorInput> colors;
				for (const auto& input : compiler.get_shader_resources().stage_inputs)
				{
					const std::string semantic = HlslUpper(compiler.get_decoration_string(input.id, spv::DecorationUserSemantic));
					const std::string fallback = "kelm_loc" + std::to_string(compiler.get_decoration(input.id, spv::DecorationLocation));
					if (stage == EShLangVertex)
					{
						const char* attribute = HlslAttributeFor(semantic);
						if (attribute && IsSwizzledColor(semantic))
						{
							const std::string name = "kelm_in_" + semantic;
							compiler.set_name(input.id, name);
							colors.push_back({name, attribute, compiler.get_type(input.type_id).vecsize});
						}
						else if (attribute)
							compiler.set_name(input.id, attribute);
					}
					else
						compiler.set_name(input.id, semantic.empty() ? fallback : "kelm_" + semantic);
				}
				if (stage == EShLangVertex)
				{
					for (const auto& output : compiler.get_shader_resources().stage_outputs)
					{
						const std::string semantic = HlslUpper(compiler.get_decoration_string(output.id, spv::DecorationUserSemantic));
						compiler.set_name(output.id, semantic.empty()
							? "kelm_loc" + std::to_string(compiler.get_decoration(output.id, spv::DecorationLocation))
							: "kelm_" + semantic);
					}
				}

				auto hlslTypeOf = [&decls](const std::string& name) -> const HlslUniformDecl* {
					for (const HlslUniformDecl& d : decls)
						if (d.name == name)
							return &d;
					return nullptr;
				};
				auto addUniform = [&result, &hlslTypeOf](const std::string& name, const spirv_cross::SPIRType& type) {
					const HlslUniformDecl* decl = hlslTypeOf(name);
					UniformInfo info;
					info.name = name;
					info.semantic = decl ? decl->semantic : std::string();
					info.type = SpirTypeName(type, decl ? decl->hlslType : std::string());
					result.uniforms.push_back(std::move(info));
				};
				for (size_t b = 0; b < resources.uniform_buffers.size(); ++b)
				{
					const auto& block = resources.uniform_buffers[b];
					compiler.set_name(block.id, UniformBlockVariable(b));
					compiler.set_name(block.base_type_id, UniformBlockType(b));
					const spirv_cross::SPIRType& blockType = compiler.get_type(block.base_type_id);
					for (const auto& range : compiler.get_active_buffer_ranges(block.id))
						addUniform(compiler.get_member_name(block.base_type_id, range.index),
							compiler.get_type(blockType.member_types[range.index]));
				}
				for (const auto& image : resources.sampled_images)
					addUniform(compiler.get_name(image.id), compiler.get_type(image.type_id));

				std::string text = compiler.compile();
				// from the last block down: a block's name is no prefix of a later one's then
				for (size_t b = resources.uniform_buffers.size(); b-- > 0;)
					if (!FlattenUniformBlock(text, b))
					{
						result.log = "error: the uniforms of an effect's constant buffer could not be written as plain uniforms\n";
						return result;
					}
				for (const ColorInput& c : colors)
				{
					static const char* const s_swizzles[5] = {"", ".b", ".bg", ".bgr", ".bgra"};
					const std::string type = c.width == 1 ? "float" : "vec" + std::to_string(c.width);
					const std::string decl = "attribute " + type + " " + c.name + ";\n";
					const size_t at = text.find(decl);
					if (at == std::string::npos || c.width > 4)
						continue;
					text.replace(at, decl.size(), "attribute vec4 " + c.attribute + ";\n" + type + " " + c.name + ";\n");
					const std::string mainHead = "void main()\n{\n";
					const size_t body = text.find(mainHead);
					if (body != std::string::npos)
						text.insert(body + mainHead.size(), "    " + c.name + " = " + c.attribute + s_swizzles[c.width] + ";\n");
				}
				result.glsl = CleanTranslatedGlsl(text);
				result.ok = true;
			}
			catch (const std::exception& e)
			{
				result.log = std::string(e.what()) + "\n";
			}
			return result;
		}

		/** TranslateHlsl, the process's first translation on its own: glslang and
		* SPIRV-Cross make some tables on first use in function-local statics (the
		* preprocessor's spacing tokens, the reserved GLSL words), and later
		* translations, on any thread, start only once one has passed through both
		* libraries, so every thread finds them made. */
		HlslTranslation TranslateFirstAlone(const std::string& code, const std::string& entry, EShLanguage stage)
		{
			static std::mutex s_first;
			static std::atomic<bool> s_made{ false };
			if (!s_made.load(std::memory_order_acquire))
			{
				std::lock_guard<std::mutex> lock(s_first);
				if (!s_made.load(std::memory_order_relaxed))
				{
					// one that failed before it reached both libraries made no tables
					HlslTranslation t = TranslateHlsl(code, entry, stage);
					if (t.ok)
						s_made.store(true, std::memory_order_release);
					return t;
				}
			}
			return TranslateHlsl(code, entry, stage);
		}

		/** Translations of this process by (code, entry, stage); results and
		* failure logs are replayed exactly. Bounded: cleared when full. Any thread:
		* a translation another thread runs is waited for, not run twice. */
		class HlslTranslationMemo
		{
		public:
			using Result = std::shared_future<HlslTranslation>;

			Result Get(const std::string& code, const std::string& entry, EShLanguage stage)
			{
				std::string key;
				key.reserve(code.size() + entry.size() + 2);
				key += (char)('0' + (int)stage);
				key += entry;
				key += '\0';
				key += code;
				std::promise<HlslTranslation> promise;
				Result result;
				{
					std::lock_guard<std::mutex> lock(m_mutex);
					auto it = m_items.find(key);
					if (it != m_items.end())
						return it->second;
					if (m_items.size() >= kMaxItems)
						m_items.clear();
					result = promise.get_future().share();
					m_items.emplace(std::move(key), result);
				}
				try
				{
					promise.set_value(TranslateFirstAlone(code, entry, stage));
				}
				catch (...)
				{
					// whoever asks for it meets the failure, as the translating thread would have
					promise.set_exception(std::current_exception());
				}
				return result;
			}

			void Clear()
			{
				std::lock_guard<std::mutex> lock(m_mutex);
				m_items.clear();
			}

		private:
			static constexpr size_t kMaxItems = 256;
			std::mutex m_mutex;
			std::unordered_map<std::string, Result> m_items;
		};
	}

	namespace
	{
		HlslTranslationMemo& TranslationMemo()
		{
			static HlslTranslationMemo s_memo;
			return s_memo;
		}

		/** The threads that translate ahead; joined at exit, once each ends the
		* translation it runs (the rest are left). */
		class AheadTranslators
		{
		public:
			void Start(std::vector<HlslTranslationRequest> requests)
			{
				std::lock_guard<std::mutex> lock(m_mutex);
				if (m_next == m_requests.size())
				{
					// all taken before: their texts need not be kept
					m_requests.clear();
					m_next = 0;
				}
				m_requests.insert(m_requests.end(), std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
				const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
				const size_t wanted = std::min<size_t>({kMaxThreads, cores, m_requests.size() - m_next});
				for (size_t i = m_running; i < wanted; ++i)
				{
					++m_running;
					m_threads.emplace_back([this] { Work(); });
				}
			}

			~AheadTranslators()
			{
				{
					std::lock_guard<std::mutex> lock(m_mutex);
					m_stopping = true;
				}
				for (std::thread& t : m_threads)
					t.join();
			}

		private:
			void Work()
			{
				for (;;)
				{
					HlslTranslationRequest request;
					{
						std::lock_guard<std::mutex> lock(m_mutex);
						if (m_stopping || m_next == m_requests.size())
						{
							--m_running;
							return;
						}
						request = m_requests[m_next++];
					}
					TranslationMemo().Get(*request.code, request.entry, request.stage);
				}
			}

			static constexpr size_t kMaxThreads = 4;
			std::mutex m_mutex;
			std::vector<HlslTranslationRequest> m_requests;
			size_t m_next = 0;
			size_t m_running = 0;
			bool m_stopping = false;
			std::vector<std::thread> m_threads;
		};
	}

	void TranslateHlslAhead(std::vector<HlslTranslationRequest> requests)
	{
		if (requests.empty())
			return;
		// glslang's tables, the translations and the first translation, here, before the
		// threads: the tables glslang and SPIRV-Cross make on first use then go at exit
		// after the threads were joined
		EnsureGlslangProcess();
		TranslationMemo();
		static const bool s_first = [&requests] {
			const HlslTranslationRequest& r = requests.front();
			TranslationMemo().Get(*r.code, r.entry, r.stage);
			return true;
		}();
		(void)s_first;
		static AheadTranslators s_translators;
		s_translators.Start(std::move(requests));
	}

	void ForgetHlslTranslations() { TranslationMemo().Clear(); }

	bool hlsl2glsl(const std::string& code, const std::string& entry, EShLanguage stage, ETargetVersion,
		std::string& glsl, std::vector<UniformInfo>& uniforms)
	{
		const HlslTranslationMemo::Result result = TranslationMemo().Get(code, entry, stage);
		const HlslTranslation& t = result.get();
		if (!t.ok)
		{
			CLogger::GetSingleton().WriteFormated("%s", t.log.c_str());
			return false;
		}
		glsl = t.glsl;
		for (const UniformInfo& u : t.uniforms)
		{
			bool listed = false;
			for (const UniformInfo& v : uniforms)
				if (v.name == u.name)
				{
					listed = true;
					break;
				}
			if (!listed)
				uniforms.push_back(u);
		}
		return true;
	}
}
