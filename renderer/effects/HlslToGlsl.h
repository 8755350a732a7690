#pragma once

#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** One uniform a translated stage uses: its GLSL name (the HLSL name), the
	* semantic written after its HLSL declaration (empty when none, case kept)
	* and its type name ("float", "vec4", "mat4", "bool", "sampler2D", ...). */
	struct UniformInfo
	{
		std::string name;
		std::string semantic;
		std::string type;
	};

	/** Shader stages of a translation. */
	enum EShLanguage
	{
		EShLangVertex = 0,
		EShLangFragment = 1,
	};

	/** Target GLSL versions in the translator's numbering; every target produces
	* GLSL 1.20 text, the version the engine's GL programs compile. */
	enum ETargetVersion
	{
		ETargetGLSL_ES_100 = 0,
		ETargetGLSL_110 = 1,
		ETargetGLSL_120 = 2,
		ETargetGLSL_140 = 3,
		ETargetGLSL_ES_300 = 4,
	};

	/** The type names of uniforms, by the translator's type number 0..32; any
	* other number gives "unkonw". */
	const char* HlslUniformTypeName(int type);

	/** One global uniform found in HLSL text, with its declared HLSL type. */
	struct HlslUniformDecl
	{
		std::string name;
		std::string semantic;
		std::string hlslType;
	};

	/** The HLSL text as the shader front end reads it: `texture` declarations
	* and `sampler_state` initialisers removed, global `bool` uniforms declared
	* `int`, the vertex stage's POSITION outputs (and the pixel stage's POSITION
	* inputs) and VPOS/VFACE semantics renamed to their system-value forms, and
	* row-major matrix packing. Also lists the global uniforms in declaration
	* order when pUniforms is given, whether the entry function is defined when
	* pEntryFound is given, and when pError is given, why the text must not reach
	* the front end (a global declaration with a token no declarator allows or
	* cut off by the end of the text, or a parameter of the entry function
	* without a name), empty when nothing is wrong. Linear in the text; never
	* fails. */
	std::string PrepareHlslSource(const std::string& code, const std::string& entry, EShLanguage stage,
		std::vector<HlslUniformDecl>* pUniforms = nullptr, bool* pEntryFound = nullptr, std::string* pError = nullptr);

	/** Why preprocessed HLSL text must not reach the shader front end, empty
	* when nothing is wrong: text the front end crashes on instead of reporting
	* it (a '[' that nothing closes; a function defined inside another; a
	* parameter's array size that is no expression; a postfix increment or decrement whose value
	* is used, of anything but a local variable or parameter; brackets nested
	* too deep or a statement of too many operators for its recursion). Linear
	* in the text. */
	std::string FindHlslFrontEndHazard(const std::string& preprocessedCode);

	/** Writes one-component vector and matrix types (float1, half1x1,
	* vector<float, 1>, matrix<int, 1, 1>, ...) as their scalar type, which HLSL
	* converts to and from them implicitly: the front end crashes on a call of
	* mul with one of them. True when anything was rewritten. Linear in the text. */
	bool RewriteOneComponentTypes(std::string& code);

	/** Translates one entry function of HLSL effect code to GLSL 1.20 for one
	* stage. On success replaces glsl and appends the stage's uniforms that are
	* not yet listed (by name; the first appearance wins); on failure writes the
	* front end's or back end's message to the log and leaves both arguments as
	* they were. Vertex inputs take the engine's attribute names (a_position,
	* a_color with COLOR0..3 read as ".bgra", ...), varyings are named after
	* their semantics so both stages agree, matrices keep the row-vector
	* convention and are uploaded untransposed. Any thread. */
	bool hlsl2glsl(const std::string& code, const std::string& entry, EShLanguage stage, ETargetVersion version,
		std::string& glsl, std::vector<UniformInfo>& uniforms);

	/** One entry function of an effect's HLSL text to translate for one stage. */
	struct HlslTranslationRequest
	{
		std::shared_ptr<const std::string> code;
		std::string entry;
		EShLanguage stage = EShLangVertex;
	};

	/** Starts translating the entries on a few threads of their own, so that the
	* hlsl2glsl calls of the same texts later find them done or under way (they
	* wait for those, and never translate one twice). Any thread. */
	void TranslateHlslAhead(std::vector<HlslTranslationRequest> requests);

	/** Forgets the translations this process remembers, so that the next
	* translation of each text runs the front and back ends again. */
	void ForgetHlslTranslations();

	/** Drops "#line" lines and every "#version" line after the first line; keeps
	* lines of any length. */
	std::string CleanTranslatedGlsl(const std::string& text);
}
