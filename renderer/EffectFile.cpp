/*
 * Turns an effect file's techniques and passes into OpenGL programs and feeds them their uniforms.
 * InitDeviceObjects parses the file, translates each pass's entry functions to GLSL, links one
 * program per pass and maps semantics to integer handles; the handle setters then go from handle
 * to uniform name to the uniform of a program. The current technique and pass indices are shared
 * state: most lookups go by them, and SetProgramParams moves them for a while so that the same
 * code can reach several programs. Alpha switches are queued and reach a program in CommitChanges.
 */
#include "renderer/EffectFile.h"

#include "OpenGLWrapper/GLProgram.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/TextureEntity.h"
#include "core/LuaStringLiteral.h"
#include "core/ParameterBlock.h"
#include "io/KelmFile.h"
#include "math/MatrixFunctions.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "renderer/effects/DxEffectsDriver.h"
#include "renderer/effects/DxEffectsTree.h"
#include "util/Logger.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Negative as an int, so the by-name setters, which test for status >= 0, report it as
		// failure; success is 0.
		const int kEffectNotFound = (int)0x80000008;

		/** The effect file's text parsed, or null when it does not parse. */
		std::unique_ptr<DxEffectsTree> ParseEffectFile(const std::string& filename)
		{
			std::string text;
			{
				// The inner scope ends the file object's life before parsing, as text holds its
				// own copy of the bytes. Without a buffer, text stays empty and the parser decides
				// the result.
				CKelmFile file(filename.c_str());
				if (!file.isEof() && file.getBuffer())
					text.assign(file.getBuffer(), (size_t)file.getSize());
			}
			auto tree = std::make_unique<DxEffectsTree>();
			DxEffectsParser::Driver driver(*tree);
			if (!driver.parse_string(text, filename))
				return nullptr;
			return tree;
		}

		/** The entry functions a pass compiles for its vertex and pixel shaders; empty when it names none. */
		void PassEntries(const DxEffectsParser::PassNode& pass, std::string& vertexName, std::string& pixelName)
		{
			// Callers pass empty strings: a name left over from another pass would hide that this
			// one names no shader.
			for (const auto& state : pass.states)
			{
				// The type test has to come before the static_cast below, which relies on it.
				if (!state->value || state->value->GetType() != DxEffectsParser::StateAssignmentValue::Compile)
					continue;
				std::string name = state->name;
				// State names match in any case, so "VertexShader" equals "vertexshader". The
				// unsigned char cast is needed because tolower is undefined for negative
				// characters other than EOF.
				for (char& c : name)
					c = (char)tolower((unsigned char)c);
				const auto* compiled = static_cast<const DxEffectsParser::StateCompileValue*>(state->value.get());
				if (name == "vertexshader")
					vertexName = compiled->GetEntryPoint();
				else if (name == "pixelshader")
					pixelName = compiled->GetEntryPoint();
				// The scan stops once both names are known; until then a repeated state replaces
				// the earlier entry function.
				if (!vertexName.empty() && !pixelName.empty())
					break;
			}
		}

		/** The process-wide table from semantic to parameter handle, filled on first use. */
		const std::unordered_map<std::string, int>& EffectSemanticTable()
		{
			// Built once, even when several threads ask first at the same time, and only read
			// afterwards. Lookup is case-sensitive and the table relies on it: "materialspecular"
			// is 15 while "materialSpecular" is 112. The numbers must agree with the k_ constants,
			// since m_ID2Names is keyed by the first and searched with the second.
			static const std::unordered_map<std::string, int> s_table = [] {
				std::unordered_map<std::string, int> t;
				t.max_load_factor(1.0f);
				static const struct { int handle; const char* name; } s_names[] = {
					{0, "world"}, {1, "worldinverse"}, {2, "worldview"}, {3, "worldviewprojection"}, {4, "worldmatrixarray"},
					{5, "view"}, {6, "projection"}, {7, "viewprojection"}, {8, "texworldviewproj"}, {9, "skyboxmatrix"},
					{11, "curnumbones"}, {12, "materialambient"}, {13, "materialdiffuse"}, {14, "materialemissive"},
					{15, "materialspecular"}, {16, "materialpower"}, {17, "reflectfactor"}, {18, "layersnum"},
					{19, "locallightnum"}, {20, "LightPositions"}, {21, "LightColors"}, {22, "LightParams"},
					{24, "posScaleOffset"}, {25, "uvScaleOffset"}, {26, "flareColor"}, {27, "sunvector"}, {28, "suncolor"},
					{29, "FresnelR0"}, {30, "ambientlight"}, {32, "worldcamerapos"}, {33, "viewdistances"},
					{34, "worldviewvector"}, {35, "sunlight_inscatter"}, {36, "sunlight_extinction"}, {37, "LightStrength"},
					{38, "sunlightenable"}, {39, "shadowmapsize"}, {40, "shadowradius"}, {41, "fogenable"},
					{42, "fogparameters"}, {43, "fogColor"}, {44, "worldpos"}, {45, "ConstVector0"}, {46, "ConstVector1"},
					{47, "ConstVector2"}, {48, "ConstVector3"}, {49, "time"}, {50, "specularPower"}, {51, "texCoordOffset"},
					{52, "opacity"}, {53, "shadowfactor"}, {54, "transitionFactor"}, {55, "alphatesting"},
					{56, "alphablending"}, {109, "materialBaseColor"}, {111, "materialMetallic"}, {112, "materialSpecular"},
					{113, "materialRoughness"}, {114, "materialEmissiveColor"}, {115, "materialEmissive"},
					{116, "materialOpacity"}, {117, "materialNormalTexture"}, {118, "materialDiffuseTexture"},
					{119, "materialUV"}};
				for (const auto& n : s_names)
					t[n.name] = n.handle;
				// "boolean0" to "boolean15" take the handles 57 to 72 in a row; SetBoolean counts
				// on this when it adds its index to the first handle.
				for (int i = 0; i < 16; ++i)
					t["boolean" + std::to_string(i)] = 57 + i;
				return t;
			}();
			return s_table;
		}

		// Null when either the manager or its scene is absent; callers then skip the values that
		// need a scene.
		IEffectScene* EffectSceneOfManager()
		{
			EffectManager* manager = CGlobals::GetEffectManager();
			return manager ? manager->GetScene() : nullptr;
		}

		/** A parameter value as it may stand in script text: numbers as they are. */
		bool IsPlainNumberText(const std::string& s)
		{
			// Accepts an optional sign, digits and at most one dot, in 64 characters or fewer:
			// "-1.5" and ".5" pass, while "1e5", "0x10", "1.2.3" and "-" do not. No letter, quote
			// or separator gets through, so accepted text cannot end the assignment it is written
			// into.
			if (s.empty() || s.size() > 64)
				return false;
			size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
			bool digits = false, dot = false;
			for (; i < s.size(); ++i)
			{
				if (s[i] >= '0' && s[i] <= '9')
					digits = true;
				else if (s[i] == '.' && !dot)
					dot = true;
				else
					return false;
			}
			return digits;
		}
	}

	// ---------------------------------------------------------------------
	// script callback of draw passes

	void CEffectFileBase::onDrawPass(CParameterBlock* pMaterialParams, int nPass)
	{
		// The script that runs is a line of assignments followed by the callback's own code: with
		// a key whose text is 7 and pass 1, it starts "callback_key=7;pass_index=1;". The
		// assignments come first so that the code can read them.
		ScriptCallback* callback = GetScriptCallback(0);
		if (!callback)
			return;
		// One buffer per thread keeps its storage between draws, so it must be cleared before
		// anything is appended.
		static thread_local std::string s_text;
		s_text.clear();
		CParameter* key = pMaterialParams ? pMaterialParams->GetParameter("CallbackKey") : nullptr;
		if (key)
		{
			// Parameter blocks come from downloaded files: a text value is data, never code.
			const std::string value = key->GetValueByString();
			// Text that merely reads as a number is written bare too, so a text value "12" reaches
			// the script as the number 12; other text becomes a quoted literal.
			const bool number = key->GetType() == CParameter::PARAM_INT || key->GetType() == CParameter::PARAM_FLOAT
				|| key->GetType() == CParameter::PARAM_BOOLEAN || IsPlainNumberText(value);
			s_text += "callback_key=";
			if (number)
				s_text += value;
			else
				AppendLuaStringLiteral(s_text, value);
			s_text += ";";
		}
		else
			s_text += "callback_key=-1;";
		s_text += "pass_index=" + std::to_string(nPass) + ";";
		s_text += callback->GetCode();
		callback->ActivateLocalNow(s_text);
	}

	// ---------------------------------------------------------------------
	// life cycle

	CEffectFileOpenGL::CEffectFileOpenGL(const char* filename) : CEffectFileBase(filename ? filename : ""), m_filename(filename ? filename : "")
	{
		m_ID2Names.max_load_factor(1.0f);
	}

	// An asset manager makes effects from their file names: the name is the file the effect loads.
	CEffectFileOpenGL::CEffectFileOpenGL(const std::string& name) : CEffectFileBase(name), m_filename(name)
	{
		m_ID2Names.max_load_factor(1.0f);
	}

	CEffectFileOpenGL::~CEffectFileOpenGL()
	{
		releaseEffect(-1, -1);
	}

	// Returns 0 on failure as well; a failure shows only in the log. The initialized mark is set
	// first, so it tells that loading was tried, not that it succeeded.
	int CEffectFileOpenGL::InitDeviceObjects()
	{
		m_bIsInitialized = true;
		m_pEffect = ParseEffectFile(m_filename);
		if (!m_pEffect)
		{
			CLogger::GetSingleton().WriteFormated("error: parse effect failed %s\n", m_filename.c_str());
			return 0;
		}
		if (!GeneratePasses())
		{
			CLogger::GetSingleton().WriteFormated("[%s] Generate passes failed.\n", m_filename.c_str());
			return 0;
		}
		CLogger::GetSingleton().WriteFormated("[%s] Generate passes succeeded.\n", m_filename.c_str());
		// Two effects start with a uniform already set. This must follow GeneratePasses, because
		// SetRawValue looks the name up in the current program and fails when there is none.
		if (m_filename == ":IDR_FX_SIMPLE_MESH_NORMAL")
		{
			const float opacity = 1.f;
			SetRawValue("opacity", &opacity, 0, sizeof(opacity));
		}
		else if (m_filename == ":IDR_FX_GUI")
		{
			const bool on = true;
			// The size of 1 makes setParameter read a single byte, even for an int uniform.
			SetRawValue("k_bBoolean0", &on, 0, 1);
		}
		return 0;
	}

	// Programs go, but the technique entries with their categories, the handle map and the current
	// indices stay. RendererRecreated, by contrast, also drops the techniques and sets the indices
	// back to 0.
	int CEffectFileOpenGL::DeleteDeviceObjects()
	{
		m_bIsInitialized = false;
		releaseEffect(-1, -1);
		return 0;
	}

	int CEffectFileOpenGL::RendererRecreated()
	{
		for (TechniqueDesc& tech : m_techniques)
			for (GLProgram*& program : tech.m_passes)
				if (program)
				{
					// reset has to come before Release, after which the program may no longer
					// exist.
					program->reset();
					program->Release();
					program = nullptr;
				}
		m_techniques.clear();
		m_bIsInitialized = false;
		m_nTechniqueIndex = 0;
		m_nPassIndex = 0;
		return 0;
	}

	// Collects one request per shader of every pass and hands them over together. Files that do
	// not parse are skipped without a message. PassEntries names the entry functions here and in
	// GeneratePasses, so both ask for the same translations.
	void CEffectFileOpenGL::TranslateAhead(const std::vector<std::string>& filenames)
	{
		std::vector<HlslTranslationRequest> requests;
		for (const std::string& filename : filenames)
		{
			const std::unique_ptr<DxEffectsTree> tree = ParseEffectFile(filename);
			if (!tree)
				continue;
			// All requests of a file share one copy of its code; the shared pointers keep that
			// copy alive after the tree is destroyed at the end of this round.
			auto code = std::make_shared<const std::string>(tree->code.str());
			for (const auto& tech : tree->techniques)
				for (const auto& pass : tech->passes)
				{
					std::string vertexName, pixelName;
					PassEntries(*pass, vertexName, pixelName);
					if (!vertexName.empty())
						requests.push_back({code, vertexName, EShLangVertex});
					if (!pixelName.empty())
						requests.push_back({code, pixelName, EShLangFragment});
				}
		}
		TranslateHlslAhead(std::move(requests));
	}

	// Stops at the first pass that fails: programs built before it stay in their slots, and the
	// semantics of the failing technique are not mapped. A failed mapping is only logged and does
	// not change the result.
	bool CEffectFileOpenGL::GeneratePasses()
	{
		CLogger& log = CLogger::GetSingleton();
		if (!m_pEffect)
			return false;
		if (m_pEffect->techniques.empty())
		{
			log.WriteFormated("no techinique");
			return false;
		}
		const std::string code = m_pEffect->code.str();
		// Every technique adds its semantics: a later technique (such as a shadow one using only
		// the transform) must not hide those of the techniques before it.
		m_ID2Names.clear();
		for (size_t t = 0; t < m_pEffect->techniques.size(); ++t)
		{
			const DxEffectsParser::TechniqueNode& tech = *m_pEffect->techniques[t];
			if (tech.passes.empty())
			{
				log.WriteFormated("no pass");
				return false;
			}
			// Declared per technique, not per pass: every translation of the technique gets this
			// list, and MappingEffectUniforms reads it once after the last pass.
			std::vector<UniformInfo> uniforms;
			// The positions t and p in the parsed tree are also the indices into m_techniques and
			// m_passes, so callers select programs in file order.
			for (size_t p = 0; p < tech.passes.size(); ++p)
			{
				std::string vertexName, pixelName;
				PassEntries(*tech.passes[p], vertexName, pixelName);
				if (vertexName.empty())
				{
					log.WriteFormated("Vertex Shader Codeblock name can't be empty");
					return false;
				}
				if (pixelName.empty())
				{
					log.WriteFormated("Pixel Shader Codeblock name can't be empty");
					return false;
				}
				std::string vertexText, pixelText;
				if (!hlsl2glsl(code, vertexName, EShLangVertex, ETargetGLSL_110, vertexText, uniforms) || vertexText.empty())
				{
					log.WriteFormated("can't translate vertex shader %s  shader: %s", vertexName.c_str(), m_filename.c_str());
					return false;
				}
				if (!hlsl2glsl(code, pixelName, EShLangFragment, ETargetGLSL_110, pixelText, uniforms) || pixelText.empty())
				{
					log.WriteFormated("can't translate fragment shader %s  shader: %s", pixelName.c_str(), m_filename.c_str());
					return false;
				}
				log.WriteFormated("Compile Pass %d", (int)p);
				if (!initWithByteArrays(vertexText.c_str(), pixelText.c_str(), (int)t, (int)p))
				{
					log.WriteFormated("[%s] compile pass %d failed", m_filename.c_str(), (int)p);
					return false;
				}
				if (!link((int)t, (int)p))
				{
					log.WriteFormated("[%s] link pass %d failed", m_filename.c_str(), (int)p);
					return false;
				}
				// Compile, link, updateUniforms is a fixed order: OpenGL can report a program's
				// uniforms only once it has been linked.
				updateUniforms((int)t, (int)p);
			}
			if (!MappingEffectUniforms(uniforms))
				log.WriteFormated("[%s] Parse uniforms failed.\n", m_filename.c_str());
			// the shadow pass selects the techniques named for it
			GrowTechniques((int)t);
			m_techniques[t].nCategory = tech.name == "GenShadowMap" ? TechCategory_GenShadowMap : TechCategory_Normal;
		}
		return true;
	}

	// ---------------------------------------------------------------------
	// programs

	void CEffectFileOpenGL::GrowTechniques(int nTech)
	{
		// Only ever grows: with one entry, index 2 makes three, and entry 1 is empty until used.
		// Growing may move the entries, so a reference into m_techniques taken earlier must not be
		// used afterwards.
		if (nTech >= 0 && (size_t)nTech >= m_techniques.size())
			m_techniques.resize((size_t)nTech + 1);
	}

	// A negative index stands for all: (-1, -1) releases everything, (2, -1) the third technique,
	// (2, 0) one slot. Releasing a whole technique clears its list, so its pass count becomes 0;
	// releasing one slot leaves a null there, so later passes keep their indices. Indices past the
	// end are ignored.
	void CEffectFileOpenGL::releaseEffect(int nTech, int nPass)
	{
		// Takes the pointer by reference so that the slot itself becomes null; a second release
		// then does nothing.
		auto releaseSlot = [](GLProgram*& program) {
			if (program)
			{
				program->Release();
				program = nullptr;
			}
		};
		auto releaseTechnique = [&](TechniqueDesc& tech) {
			if (nPass < 0)
			{
				for (GLProgram*& program : tech.m_passes)
					releaseSlot(program);
				tech.m_passes.clear();
			}
			else if ((size_t)nPass < tech.m_passes.size())
				releaseSlot(tech.m_passes[(size_t)nPass]);
		};
		if (nTech < 0)
		{
			for (TechniqueDesc& tech : m_techniques)
				releaseTechnique(tech);
		}
		else if ((size_t)nTech < m_techniques.size())
			releaseTechnique(m_techniques[(size_t)nTech]);
	}

	// Even a plain lookup grows m_techniques to hold nTech; bCreateIfNotExist decides only about
	// pass slots and programs. The result may be null and still belongs to the slot, so callers
	// must not keep it past releaseEffect.
	GLProgram* CEffectFileOpenGL::GetGLProgram(int nTech, int nPass, bool bCreateIfNotExist)
	{
		if (nTech < 0 || nPass < 0)
			return nullptr;
		GrowTechniques(nTech);
		TechniqueDesc& tech = m_techniques[(size_t)nTech];
		if ((size_t)nPass >= tech.m_passes.size())
		{
			if (!bCreateIfNotExist)
				return nullptr;
			// New slots start as null. Creating pass 2 first leaves passes 0 and 1 null, which is
			// why loops over m_passes test each pointer.
			tech.m_passes.resize((size_t)nPass + 1, nullptr);
		}
		// A reference to the slot, so a program created below is stored in m_passes and not just
		// returned.
		GLProgram*& slot = tech.m_passes[(size_t)nPass];
		if (!slot && bCreateIfNotExist)
			slot = new GLProgram();
		return slot;
	}

	// Common path of both initWith methods, which differ only in the compile step they pass in. It
	// either leaves a compiled program in the slot or leaves the slot empty.
	bool CEffectFileOpenGL::CompileSlot(int nTech, int nPass, const std::function<bool(GLProgram*)>& compile)
	{
		// The slot is emptied first; otherwise GetGLProgram would return the old program and
		// compile would run on it a second time.
		releaseEffect(nTech, nPass);
		GLProgram* program = GetGLProgram(nTech, nPass, true);
		if (program && compile(program))
			return true;
		CLogger& log = CLogger::GetSingleton();
		log.WriteFormated("error: failed to compile shader: %s \n", m_filename.c_str());
		if (program)
		{
			// The logs belong to the program, so they must be read before it is released below.
			log.WriteFormated("vertex shader log: %s\nFragment shader log: %s\n", program->getVertexShaderLog().c_str(),
				program->getFragmentShaderLog().c_str());
			// A program that failed to compile counts as none.
			releaseEffect(nTech, nPass);
		}
		return false;
	}

	bool CEffectFileOpenGL::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray, int nTech, int nPass)
	{
		return CompileSlot(nTech, nPass, [=](GLProgram* program) { return program->initWithByteArrays(vShaderByteArray, fShaderByteArray); });
	}

	bool CEffectFileOpenGL::initWithFilenames(const char* vShaderFilename, const char* fShaderFilename, int nTech, int nPass)
	{
		return CompileSlot(nTech, nPass, [=](GLProgram* program) {
			return program->initWithFilenames(vShaderFilename ? vShaderFilename : "", fShaderFilename ? fShaderFilename : "");
		});
	}

	// Looks the program up without creating one, so a slot whose compilation failed is reported as
	// a failure instead of linking an empty program.
	bool CEffectFileOpenGL::link(int nTech, int nPass)
	{
		CLogger& log = CLogger::GetSingleton();
		GLProgram* program = GetGLProgram(nTech, nPass, false);
		if (!program)
		{
			log.WriteFormated("error: shader compiled but failed to link shader %s\n", m_filename.c_str());
			return false;
		}
		if (program->link())
		{
			log.WriteFormated("successfully linked shader program(glID:%d) %s. \n", (int)program->getProgram(), m_filename.c_str());
			return true;
		}
		log.WriteFormated("error: shader compiled but failed to link shader %s\n", m_filename.c_str());
		log.WriteFormated("shader log: %s\n", program->getProgramLog().c_str());
		// A program that failed to link counts as none.
		releaseEffect(nTech, nPass);
		return false;
	}

	// An index of -1 means the current one. The indices change only after a program was found, so
	// a failed call leaves the selection and the bound program as they were.
	bool CEffectFileOpenGL::use(int nTech, int nPass)
	{
		if (nTech == -1)
			nTech = m_nTechniqueIndex;
		if (nPass == -1)
			nPass = m_nPassIndex;
		GLProgram* program = GetGLProgram(nTech, nPass, false);
		if (!program)
			return false;
		program->use();
		m_nTechniqueIndex = nTech;
		m_nPassIndex = nPass;
		return true;
	}

	void CEffectFileOpenGL::updateUniforms(int nTech, int nPass)
	{
		if (nTech < 0)
			nTech = m_nTechniqueIndex;
		if (nPass < 0)
			nPass = m_nPassIndex;
		GLProgram* program = GetGLProgram(nTech, nPass, false);
		if (!program)
			return;
		program->updateUniforms();
		// OpenGL keeps an error until it is asked for, so one found here may come from an earlier
		// call. Asking also clears it.
		const GLenum error = glGetError();
		if (error != GL_NO_ERROR)
			CLogger::GetSingleton().WriteFormated("unknown opengl error: 0x%04X before updateUniforms: %s pass: %d\n", (unsigned)error,
				m_filename.c_str(), nPass);
	}

	// ---------------------------------------------------------------------
	// techniques and drawing

	bool CEffectFileOpenGL::SetTechniqueByIndex(int nIndex)
	{
		// The current index passes before the range test, so asking for 0 succeeds right after
		// RendererRecreated, when there are no techniques. The pass index is left alone.
		if (nIndex == m_nTechniqueIndex)
			return true;
		if (nIndex < 0 || nIndex >= (int)m_techniques.size())
			return false;
		m_nTechniqueIndex = nIndex;
		return true;
	}

	// Keeps the current technique when it already fits, otherwise takes the first that does. With
	// the categories normal, shadow, normal and index 2 current, asking for normal stays at 2,
	// asking for shadow goes to 1, and asking for normal again goes to 0. When none fits, the
	// index is unchanged.
	bool CEffectFileOpenGL::SetFirstValidTechniqueByCategory(TechniqueCategory nCat)
	{
		if (m_nTechniqueIndex < 0 || m_nTechniqueIndex >= (int)m_techniques.size())
			return false;
		if (m_techniques[(size_t)m_nTechniqueIndex].nCategory == nCat)
			return true;
		for (size_t i = 0; i < m_techniques.size(); ++i)
			if (m_techniques[i].nCategory == nCat)
			{
				m_nTechniqueIndex = (int)i;
				return true;
			}
		return false;
	}

	const CEffectFileOpenGL::TechniqueDesc* CEffectFileOpenGL::GetCurrentTechniqueDesc()
	{
		// An empty entry stands in when no technique is selected, so the result is never null. A
		// pointer into m_techniques goes stale once that list grows or is cleared.
		static const TechniqueDesc s_default;
		if (m_nTechniqueIndex < 0 || m_nTechniqueIndex >= (int)m_techniques.size())
			return &s_default;
		return &m_techniques[(size_t)m_nTechniqueIndex];
	}

	// Counts slots, including those whose program is null; BeginPass returns false for such a
	// pass.
	int CEffectFileOpenGL::totalPasses() const
	{
		if (m_nTechniqueIndex < 0 || m_nTechniqueIndex >= (int)m_techniques.size())
			return 0;
		return (int)m_techniques[(size_t)m_nTechniqueIndex].m_passes.size();
	}

	GLProgram* CEffectFileOpenGL::CurrentProgram() { return GetGLProgram(m_nTechniqueIndex, m_nPassIndex, false); }

	bool CEffectFileOpenGL::begin(bool bApplyParam, uint32_t)
	{
		// Tests the pass that was used last, since BeginPass has not chosen one yet.
		if (!CurrentProgram())
			return false;
		if (bApplyParam)
		{
			// Without a scene there is no sun or camera to apply.
			if (IEffectScene* scene = EffectSceneOfManager())
			{
				if (EffectSunLight* sun = scene->GetSunLight())
					applyGlobalLightingData(*sun);
				applyCameraMatrices();
			}
		}
		// Set after the values are applied: with no begin open, SetProgramParams reaches the
		// programs of all techniques, so sun and camera values are not limited to the current one.
		m_bIsBegin = true;
		return true;
	}

	// From here to EndPass, inside begin and end, handle setters write to the current program
	// only. A pass of -1 keeps the current one, as in use.
	bool CEffectFileOpenGL::BeginPass(int nPass, bool)
	{
		m_bIsBeginPass = true;
		return use(m_nTechniqueIndex, nPass);
	}

	void CEffectFileOpenGL::CommitChanges()
	{
		// Queued switches are looked up by name in the program that is current now, not the one
		// current when they were queued; a name it lacks is dropped. Entries past the count are
		// spare storage and are not read.
		for (uint32_t i = 0; i < m_nUniformChangeCount && i < m_changes.size(); ++i)
		{
			const UniformChange& change = m_changes[i];
			setParameter(GetUniform(change.name), change.value.data(), (int32_t)change.value.size());
		}
		m_nUniformChangeCount = 0;
		// Comes after the queued values were handed over, so that the commit covers them.
		if (GLProgram* program = CurrentProgram())
			program->commit();
	}

	void CEffectFileOpenGL::EndPass(bool) { m_bIsBeginPass = false; }
	void CEffectFileOpenGL::end(bool) { m_bIsBegin = false; }

	// ---------------------------------------------------------------------
	// parameters

	bool CEffectFileOpenGL::MappingEffectUniforms(const std::vector<UniformInfo>& uniforms)
	{
		if (!m_pEffect)
			return false;
		const auto& table = EffectSemanticTable();
		for (const UniformInfo& u : uniforms)
		{
			auto it = table.find(u.semantic);
			// A uniform with no semantic, or with one not in the table, gets no handle and can be
			// set only by name. When two uniforms share a semantic, the later name wins, across
			// techniques as well.
			if (!u.semantic.empty() && it != table.end())
				m_ID2Names[it->second] = u.name;
		}
		return true;
	}

	// Chooses the programs by drawing state: inside a pass the current one, between begin and
	// BeginPass those of the current technique, otherwise all. For techniques with two and one
	// linked passes and the first current, func runs once, twice or three times. The result is
	// true when func succeeded for at least one program.
	bool CEffectFileOpenGL::SetProgramParams(const std::function<int(GLProgram*)>& func)
	{
		if (m_bIsBegin && m_bIsBeginPass && m_nTechniqueIndex >= 0 && m_nPassIndex >= 0)
		{
			GLProgram* program = CurrentProgram();
			return program && func(program) != 0;
		}
		bool any = false;
		if (m_bIsBegin)
		{
			if (m_nTechniqueIndex < 0 || m_nTechniqueIndex >= (int)m_techniques.size())
				return false;
			const int savedPass = m_nPassIndex;
			TechniqueDesc& tech = m_techniques[(size_t)m_nTechniqueIndex];
			for (size_t p = 0; p < tech.m_passes.size(); ++p)
				if (tech.m_passes[p])
				{
					// func may use CurrentProgram or GetUniform, which go by the indices, so these
					// must point at the program being handled. They are restored after the loop.
					m_nPassIndex = (int)p;
					// func stands left of ||, so it still runs for the remaining programs after
					// one has succeeded.
					any = func(tech.m_passes[p]) != 0 || any;
				}
			m_nPassIndex = savedPass;
			return any;
		}
		const int savedTech = m_nTechniqueIndex, savedPass = m_nPassIndex;
		for (size_t t = 0; t < m_techniques.size(); ++t)
			for (size_t p = 0; p < m_techniques[t].m_passes.size(); ++p)
				if (m_techniques[t].m_passes[p])
				{
					m_nTechniqueIndex = (int)t;
					m_nPassIndex = (int)p;
					any = func(m_techniques[t].m_passes[p]) != 0 || any;
				}
		m_nTechniqueIndex = savedTech;
		m_nPassIndex = savedPass;
		return any;
	}

	// Looks up in two steps: the handle gives a name shared by all techniques, and the name gives
	// the uniform of each program. Locations can differ between programs even for the same name,
	// so one must not be carried over to another. A program without the uniform is skipped.
	bool CEffectFileOpenGL::SetScopedHandle(int nParam, const std::function<bool(GLProgram*, const Uniform*)>& record)
	{
		return SetProgramParams([&](GLProgram* program) -> int {
			auto it = m_ID2Names.find(nParam);
			if (it == m_ID2Names.end())
				return 0;
			const Uniform* uniform = program->getUniform(it->second);
			return uniform && record(program, uniform) ? 1 : 0;
		});
	}

	bool CEffectFileOpenGL::setMatrix(int nParam, const Matrix4* data)
	{
		if (!data)
			return false;
		return SetScopedHandle(nParam, [data](GLProgram* program, const Uniform* u) {
			program->setUniformLocationWithMatrix4fv(u->location, data->ptr(), 1, false);
			return true;
		});
	}

	bool CEffectFileOpenGL::setParameter(int nParam, const void* data, int32_t size)
	{
		// The inner setParameter finds its program through CurrentProgram, which is the right one
		// only because SetProgramParams has moved the indices to it.
		return SetScopedHandle(nParam, [this, data, size](GLProgram*, const Uniform* u) { return setParameter(u, data, size); });
	}

	bool CEffectFileOpenGL::setParameter(int nParam, const Vector2* data)
	{
		if (!data)
			return false;
		return SetScopedHandle(nParam, [data](GLProgram* program, const Uniform* u) {
			program->setUniformLocationWith2f(u->location, data->x, data->y, false);
			return true;
		});
	}

	bool CEffectFileOpenGL::setParameter(int nParam, const Vector3* data)
	{
		if (!data)
			return false;
		return SetScopedHandle(nParam, [data](GLProgram* program, const Uniform* u) {
			program->setUniformLocationWith3f(u->location, data->x, data->y, data->z, false);
			return true;
		});
	}

	bool CEffectFileOpenGL::setParameter(int nParam, const Vector4* data)
	{
		if (!data)
			return false;
		return SetScopedHandle(nParam, [data](GLProgram* program, const Uniform* u) {
			program->setUniformLocationWith4f(u->location, data->x, data->y, data->z, data->w, false);
			return true;
		});
	}

	bool CEffectFileOpenGL::setBool(int nParam, bool bBoolean)
	{
		// OpenGL has no boolean uniform call; bool uniforms accept integers.
		return setInt(nParam, bBoolean ? 1 : 0);
	}

	bool CEffectFileOpenGL::setInt(int nParam, int nValue)
	{
		return SetScopedHandle(nParam, [nValue](GLProgram* program, const Uniform* u) {
			program->setUniformLocationWith1i(u->location, nValue, false);
			return true;
		});
	}

	bool CEffectFileOpenGL::setFloat(int nParam, float fValue)
	{
		return SetScopedHandle(nParam, [fValue](GLProgram* program, const Uniform* u) {
			program->setUniformLocationWith1f(u->location, fValue, false);
			return true;
		});
	}

	// nIndex runs from 0 to 15, so 3 is the semantic "boolean3". The used test sits inside the
	// function because it answers for the current program only, and each program has to be asked.
	// setBool makes a walk of its own and restores the indices it found, so the outer loop is not
	// disturbed.
	bool CEffectFileOpenGL::SetBoolean(int nIndex, bool value)
	{
		const int handle = k_bBoolean0 + nIndex;
		return SetProgramParams([this, handle, value](GLProgram*) -> int {
			return isParameterUsed(handle) && setBool(handle, value) ? 1 : 0;
		});
	}

	// Answers for the current program only, so the result, like that of the two tests below, holds
	// until the technique or pass changes.
	const Uniform* CEffectFileOpenGL::GetUniformByID(int nParam)
	{
		auto it = m_ID2Names.find(nParam);
		return it == m_ID2Names.end() ? nullptr : GetUniform(it->second);
	}

	bool CEffectFileOpenGL::isMatrixUsed(int nParam) { return GetUniformByID(nParam) != nullptr; }
	bool CEffectFileOpenGL::isParameterUsed(int nParam) { return GetUniformByID(nParam) != nullptr; }

	const Uniform* CEffectFileOpenGL::GetUniform(const std::string& name)
	{
		GLProgram* program = CurrentProgram();
		return program ? program->getUniform(name) : nullptr;
	}

	// Lets the uniform's own type decide how data is read. The uniform must come from the current
	// program, because its location is used there. A size of 0 or less means not stated: the
	// caller then vouches that data holds everything the uniform takes.
	bool CEffectFileOpenGL::setParameter(const Uniform* uniform, const void* data, int32_t size)
	{
		GLProgram* program = CurrentProgram();
		if (!program || !data || !uniform)
			return false;
		const int count = uniform->size > 0 ? uniform->size : 1;
		const float* f = static_cast<const float*>(data);
		// A caller that states the size of its value (by-name setters, parameter blocks) never
		// has more read than it gave: only the whole elements it holds are set, and a value
		// shorter than one element is padded with zeros.
		float padded[16] = {};
		// Returns the element count and may point f at the padded copy. For an array of four
		// three-float vectors, 12 bytes each: size 30 gives 2 elements, size 8 gives 1 with its
		// last float 0, and size -1 gives all 4.
		auto elements = [&](int floatsPerElement) -> unsigned {
			if (size <= 0)
				return (unsigned)count;
			const int bytes = floatsPerElement * (int)sizeof(float);
			if (size >= bytes)
				return (unsigned)std::min(count, size / bytes);
			memcpy(padded, data, (size_t)size);
			f = padded;
			return 1u;
		};
		switch (uniform->type)
		{
		case GL_INT:
		case GL_BOOL:
		{
			// A value of fewer than four bytes is a boolean: only its first byte is read.
			int value = 0;
			// memcpy is used for the full int because data need not be aligned for one.
			if (uniform->type == GL_BOOL || (size >= 1 && size < 4))
				value = *static_cast<const uint8_t*>(data);
			else
				memcpy(&value, data, sizeof(value));
			program->setUniformLocationWith1i(uniform->location, value, false);
			return true;
		}
		case GL_FLOAT:
			// Called for the padding alone; just the first float is sent, so the count is not
			// needed.
			elements(1);
			program->setUniformLocationWith1f(uniform->location, f[0], false);
			return true;
		case GL_FLOAT_VEC2:
		{
			// The count is taken in a statement of its own because elements may change f: within
			// one call, the order in which the arguments are evaluated is not fixed.
			const unsigned n = elements(2);
			program->setUniformLocationWith2fv(uniform->location, f, n, false);
			return true;
		}
		case GL_FLOAT_VEC3:
		{
			const unsigned n = elements(3);
			program->setUniformLocationWith3fv(uniform->location, f, n, false);
			return true;
		}
		case GL_FLOAT_VEC4:
		{
			const unsigned n = elements(4);
			program->setUniformLocationWith4fv(uniform->location, f, n, false);
			return true;
		}
		case GL_FLOAT_MAT4:
		{
			const unsigned n = elements(16);
			program->setUniformLocationWithMatrix4fv(uniform->location, f, n, false);
			return true;
		}
		default:
			// Size 20 writes two vectors, 16 bytes, and leaves the last 4; below 8 nothing is
			// written. The result is true in each case.
			if (size <= 0)
			{
				CLogger::GetSingleton().WriteFormated("warn: unknown uniform size and type\n");
				return true;
			}
			// Other types take two-float vectors, never more than the bytes given.
			if (size >= 8)
				program->setUniformLocationWith2fv(uniform->location, f, (unsigned)(size / 8), false);
			return true;
		}
	}

	// Works on the current program only, while the handle setters may reach several. A null name,
	// an unknown uniform, null data and a missing program all give the same status.
	int CEffectFileOpenGL::SetRawValueStatus(const char* name, const void* data, uint32_t, int32_t size)
	{
		const Uniform* uniform = name ? GetUniform(name) : nullptr;
		if (!uniform || !setParameter(uniform, data, size))
			return kEffectNotFound;
		return 0;
	}

	// size should be the true byte count: 0 counts as not stated, and then as much is read as the
	// uniform's type and array length take.
	bool CEffectFileOpenGL::SetRawValue(const char* name, const void* data, uint32_t offset, uint32_t size)
	{
		return SetRawValueStatus(name, data, offset, (int32_t)size) >= 0;
	}

	bool CEffectFileOpenGL::SetBool(const char* name, bool value)
	{
		// A single byte is enough, since setParameter reads no more for a bool uniform or for a
		// size of 1.
		const uint8_t byte = value ? 1 : 0;
		return SetRawValueStatus(name, &byte, 0, 1) >= 0;
	}
	bool CEffectFileOpenGL::SetInt(const char* name, int value) { return SetRawValueStatus(name, &value, 0, 4) >= 0; }
	bool CEffectFileOpenGL::SetFloat(const char* name, float value) { return SetRawValueStatus(name, &value, 0, 4) >= 0; }
	// The sizes here and below count on the vector and matrix classes being plain consecutive
	// floats.
	bool CEffectFileOpenGL::SetVector2(const char* name, const Vector2& value) { return SetRawValueStatus(name, &value, 0, 8) >= 0; }
	// Setting a four-float uniform this way gives 12 bytes where 16 are needed, so the fourth
	// float becomes 0.
	bool CEffectFileOpenGL::SetVector3(const char* name, const Vector3& value) { return SetRawValueStatus(name, &value, 0, 12) >= 0; }
	bool CEffectFileOpenGL::SetVector4(const char* name, const Vector4& value) { return SetRawValueStatus(name, &value, 0, 16) >= 0; }
	bool CEffectFileOpenGL::SetMatrix(const char* name, const Matrix4& value) { return SetRawValueStatus(name, value.ptr(), 0, 64) >= 0; }

	// Queues nothing when the current program lacks the uniform. A second switch for the same name
	// overwrites the waiting entry, so the last call before CommitChanges wins and each name is
	// queued once.
	void CEffectFileOpenGL::QueueAlphaSwitch(int nHandle, bool value)
	{
		auto it = m_ID2Names.find(nHandle);
		if (it == m_ID2Names.end() || !GetUniform(it->second))
			return;
		for (uint32_t i = 0; i < m_nUniformChangeCount && i < m_changes.size(); ++i)
			if (m_changes[i].name == it->second)
			{
				m_changes[i].value.assign(1, value ? 1 : 0);
				m_changes[i].type = 3;
				return;
			}
		// Slots are reused after CommitChanges sets the count to 0. The list grows by five: the
		// first entry makes it 5 long, a sixth waiting one makes it 10.
		if (m_nUniformChangeCount >= m_changes.size())
			m_changes.resize(m_changes.size() + 5);
		// A reused slot still holds its old contents, so each field is written again.
		UniformChange& change = m_changes[m_nUniformChangeCount++];
		change.name = it->second;
		change.value.assign(1, value ? 1 : 0);
		change.unused.clear();
		change.type = 3;
	}

	void CEffectFileOpenGL::EnableAlphaBlending(bool bAlphaBlending) { QueueAlphaSwitch(k_bAlphaBlending, bAlphaBlending); }
	void CEffectFileOpenGL::EnableAlphaTesting(bool bAlphaTesting) { QueueAlphaSwitch(k_bAlphaTesting, bAlphaTesting); }

	// ---------------------------------------------------------------------
	// engine-supplied values

	/** The current transforms and their products, for the matrix handles. */
	struct EffectMatrices
	{
		Matrix4 world, view, proj, worldView, viewProj, wvp;
	};

	namespace
	{
		/** False without a scene camera: then no matrix is written. */
		bool ReadEffectMatrices(EffectMatrices& m)
		{
			IEffectScene* scene = EffectSceneOfManager();
			EffectManager* manager = CGlobals::GetEffectManager();
			if (!scene || !manager || !scene->HasCamera())
				return false;
			m.world = manager->GetWorldTransform();
			m.view = manager->GetViewTransform();
			m.proj = manager->GetProjTransform();
			// Products are built in the order world, view, projection; viewProj must be ready
			// before wvp, which is made from it.
			KelmMatrixMultiply(&m.worldView, &m.world, &m.view);
			KelmMatrixMultiply(&m.viewProj, &m.view, &m.proj);
			KelmMatrixMultiply(&m.wvp, &m.world, &m.viewProj);
			return true;
		}
	}

	// The part shared by applyWorldMatrices and applyCameraMatrices. It tests first whether the
	// current program has each matrix, which also saves computing the inverse when it is not
	// wanted.
	void CEffectFileOpenGL::applyWorldGroup(const EffectMatrices& m)
	{
		if (isMatrixUsed(k_worldMatrix))
			setMatrix(k_worldMatrix, &m.world);
		if (isMatrixUsed(k_worldInverseMatrix))
		{
			const Matrix4 inverse = m.world.inverse();
			setMatrix(k_worldInverseMatrix, &inverse);
		}
		if (isMatrixUsed(k_worldViewMatrix))
			setMatrix(k_worldViewMatrix, &m.worldView);
	}

	// A shorter form of applyCameraMatrices: the separate view and projection, shadow and camera
	// values in the programs stay as they are.
	void CEffectFileOpenGL::applyWorldMatrices()
	{
		EffectMatrices m;
		if (!ReadEffectMatrices(m))
			return;
		applyWorldGroup(m);
		if (isMatrixUsed(k_worldViewProjMatrix))
			setMatrix(k_worldViewProjMatrix, &m.wvp);
	}

	void CEffectFileOpenGL::applyCameraMatrices()
	{
		EffectMatrices m;
		if (!ReadEffectMatrices(m))
			return;
		// Neither pointer needs a null test, since ReadEffectMatrices succeeds only when both
		// exist.
		IEffectScene* scene = EffectSceneOfManager();
		EffectManager* manager = CGlobals::GetEffectManager();
		applyWorldGroup(m);
		if (isMatrixUsed(k_viewProjMatrix))
			setMatrix(k_viewProjMatrix, &m.viewProj);
		if (isMatrixUsed(k_worldViewProjMatrix))
			setMatrix(k_worldViewProjMatrix, &m.wvp);
		if (isMatrixUsed(k_viewMatrix))
			setMatrix(k_viewMatrix, &m.view);
		if (isMatrixUsed(k_projMatrix))
			setMatrix(k_projMatrix, &m.proj);
		if (manager->IsUsingShadowMap() && isMatrixUsed(k_TexWorldViewProjMatrix))
			if (const Matrix4* tex = manager->GetTexViewProjMatrix())
			{
				Matrix4 worldTex;
				KelmMatrixMultiply(&worldTex, &m.world, tex);
				setMatrix(k_TexWorldViewProjMatrix, &worldTex);
			}
		if (isParameterUsed(k_cameraPos))
		{
			// The eye is sent relative to the render origin: 1005 on an axis with the origin at
			// 1000 goes out as 5.
			const Vector3 eye = scene->GetCameraRenderEyePosition() - scene->GetRenderOrigin();
			setParameter(k_cameraPos, &eye);
		}
		if (isParameterUsed(k_cameraFacing))
		{
			const Vector3 facing = scene->GetCameraViewDirection();
			setParameter(k_cameraFacing, &facing);
		}
	}

	void CEffectFileOpenGL::applyFogParameters(bool bEnableFog, const Vector4* fogParam, const LinearColor* fogColor)
	{
		if (isParameterUsed(k_fogEnable))
			setBool(k_fogEnable, bEnableFog);
		// A null pointer leaves the value the program already has.
		if (fogParam && isParameterUsed(k_fogParameters))
			setParameter(k_fogParameters, fogParam);
		// The size of -1 means not stated, so the uniform's type decides how many floats are read;
		// the colour must hold that many.
		if (fogColor && isParameterUsed(k_fogColor))
			setParameter(k_fogColor, (const void*)fogColor, -1);
	}

	void CEffectFileOpenGL::applySurfaceMaterial(const _KelmMaterial* pSurfaceMaterial, bool bUseGlobalAmbient)
	{
		IEffectScene* scene = EffectSceneOfManager();
		if (!pSurfaceMaterial || !scene)
			return;
		if (isParameterUsed(k_ambientMaterialColor))
		{
			// Only the red part decides: with bUseGlobalAmbient set, red 0 takes the ambient of
			// the scene's current material, while red 0.2 keeps the surface's own.
			const LinearColor& ambient = (bUseGlobalAmbient && pSurfaceMaterial->Ambient.r < 0.01f)
				? scene->GetCurrentMaterial().Ambient : pSurfaceMaterial->Ambient;
			setParameter(k_ambientMaterialColor, (const void*)&ambient, -1);
		}
		if (isParameterUsed(k_diffuseMaterialColor))
		{
			// Light strength goes with the diffuse colour: a local material supplies both from the
			// scene, and otherwise the strength is set to zero so that an earlier object's value
			// does not linger.
			if (scene->HasLocalMaterial())
			{
				const LinearColor diffuse = scene->GetCurrentMaterial().Diffuse;
				setParameter(k_diffuseMaterialColor, (const void*)&diffuse, -1);
				const Vector3 strength = scene->GetCurrentLightStrength();
				setParameter(k_LightStrength, &strength);
			}
			else
			{
				setParameter(k_diffuseMaterialColor, (const void*)&pSurfaceMaterial->Diffuse, -1);
				const Vector3 none(0.f, 0.f, 0.f);
				setParameter(k_LightStrength, &none);
			}
		}
		if (isParameterUsed(k_specularMaterialColor))
			setParameter(k_specularMaterialColor, (const void*)&pSurfaceMaterial->Specular, -1);
		if (isParameterUsed(k_emissiveMaterialColor))
			setParameter(k_emissiveMaterialColor, (const void*)&pSurfaceMaterial->Emissive, -1);
		if (isParameterUsed(k_specularMaterialPower))
			setParameter(k_specularMaterialPower, (const void*)&pSurfaceMaterial->Power, -1);
	}

	void CEffectFileOpenGL::applyGlobalLightingData(EffectSunLight& sunlight)
	{
		if (isParameterUsed(k_sunColor))
			setParameter(k_sunColor, (const void*)&sunlight.color, -1);
		if (isParameterUsed(k_sunVector))
		{
			// The direction is sent reversed, with 1 as the fourth part: (1, -2, 3) goes out as
			// (-1, 2, -3, 1).
			const Vector4 sun(-sunlight.direction.x, -sunlight.direction.y, -sunlight.direction.z, 1.f);
			setParameter(k_sunVector, &sun);
		}
		// begin calls this only with a scene, but other callers may have none; then just the
		// ambient light is skipped.
		IEffectScene* scene = EffectSceneOfManager();
		if (scene && isParameterUsed(k_ambientLight))
		{
			const LinearColor ambient = scene->GetCurrentMaterial().Ambient;
			setParameter(k_ambientLight, (const void*)&ambient, -1);
		}
		if (isParameterUsed(k_shadowFactor))
		{
			// Sends the factor with its complement: 0.3 gives (0.3, 0.7, 0, 0).
			const Vector4 factor(sunlight.shadowFactor, 1.f - sunlight.shadowFactor, 0.f, 0.f);
			setParameter(k_shadowFactor, &factor);
		}
	}

	void CEffectFileOpenGL::SetShadowMapSize(int nsize)
	{
		// As in SetBoolean, the test runs inside the walk so that each program is asked for
		// itself.
		SetProgramParams([this, nsize](GLProgram*) -> int {
			return isParameterUsed(k_shadowmapSize) && setInt(k_shadowmapSize, nsize) ? 1 : 0;
		});
	}

	// A null entity, or one without a texture, clears the slot. Otherwise the texture's filtering
	// is brought in line with the slot's sampler state.
	bool CEffectFileOpenGL::setTexture(int index, TextureEntity* data)
	{
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (!device)
			return false;
		GLTexture2D* texture = data ? data->GetTexture() : nullptr;
		if (!texture)
			return device->SetTexture((uint32_t)index, nullptr);
		// glTexParameteri acts on the bound texture, so the texture has to be set before its
		// filter is changed.
		device->SetTexture((uint32_t)index, texture);
		uint32_t minFilter = 0;
		device->GetSamplerState((uint32_t)index, SAMP_MINFILTER, &minFilter);
		// Filtering is stored in the texture object itself, so the entity's blocky flag remembers
		// what was last set and spares repeated calls. State 1 switches to nearest, 2 back to
		// linear, and other values change nothing.
		if (minFilter == 1 && !data->IsSamplerStateBlocky())
		{
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
			data->SetSamplerStateBlocky(true);
		}
		else if (minFilter == 2 && data->IsSamplerStateBlocky())
		{
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			data->SetSamplerStateBlocky(false);
		}
		return true;
	}

	// A bare texture has no entity to remember its filtering, so that is left untouched. Without a
	// device nothing happens.
	void CEffectFileOpenGL::setTexture(int index, GLTexture2D* data)
	{
		if (IRenderDevice* device = CGlobals::GetRenderDevice())
			device->SetTexture((uint32_t)index, data);
	}
}
