/* The effect text scanner. Longest match wins; at equal length the earlier
   rule wins. Keywords and state names match in any letter case. */
%{
#include "DxEffectsScanner.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#undef YY_DECL
#define YY_DECL int DxEffectsParser::Scanner::lex(DxEffectsParser::Parser::semantic_type* yylval, DxEffectsParser::Parser::location_type* yylloc)

#define YY_USER_ACTION yylloc->columns(yyleng);

using token = DxEffectsParser::Parser::token;

namespace
{
	/** atoi's value for digit runs that fit; runs past 32 bits saturate instead
	* of overflowing. */
	int DxEffectsToInt(const char* text)
	{
		errno = 0;
		const long long v = std::strtoll(text, nullptr, 10);
		if (errno == ERANGE || v > std::numeric_limits<int>::max())
			return std::numeric_limits<int>::max();
		return int(v);
	}

	/** atof narrowed to float; values beyond float's range become infinity
	* rather than an undefined narrowing. */
	float DxEffectsToFloat(const char* text)
	{
		const double v = std::atof(text);
		if (std::fabs(v) > double(std::numeric_limits<float>::max()))
			return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
		return float(v);
	}
}
%}

%option c++
%option prefix="DxEffectsParser"
%option yyclass="DxEffectsParser::Scanner"
%option case-insensitive
%option noyywrap nounput noinput nodefault batch debug 8bit

%x CODE

STATE_NAMES addressu|addressv|addressw|alphaarg0|alphaarg1|alphaarg2|alphablendenable|alphafunc|alphaop|alpharef|alphatestenable|ambient|ambientmaterialsource|blendop|bordercolor|bumpenvloffset|bumpenvlscale|bumpenvmat00|bumpenvmat01|bumpenvmat10|bumpenvmat11|clipping|clipplaneenable|colorarg0|colorarg1|colorarg2|colorop|colorvertex|colorwriteenable|cullmode|depthbias|destblend|diffusematerialsource|ditherenable|emissivematerialsource|fillmode|fogcolor|fogdensity|fogenable|fogend|fogstart|fogtablemode|fogvertexmode|indexedvertexblendenable|lastpixel|lightambient|lightattenuation0|lightattenuation1|lightattenuation2|lightdiffuse|lightdirection|lightenable|lightfalloff|lighting|lightphi|lightposition|lightrange|lightspecular|lighttheta|lighttype|localviewer|magfilter|materialambient|materialdiffuse|materialemissive|materialpower|materialspecular|maxanisotropy|maxmiplevel|minfilter|mipfilter|mipmaplodbias|multisampleantialias|multisamplemask|normalizenormals|patchsegments|pixelshader|pixelshaderconstant|pixelshaderconstant1|pixelshaderconstant2|pixelshaderconstant3|pixelshaderconstant4|pixelshaderconstantb|pixelshaderconstantf|pixelshaderconstanti|pointscale_a|pointscale_b|pointscale_c|pointscaleenable|pointsize|pointsize_max|pointsize_min|pointspriteenable|projectiontransform|rangefogenable|resultarg|sampler|shademode|slopescaledepthbias|specularenable|specularmaterialsource|srcblend|srgbtexture|stencilenable|stencilfail|stencilfunc|stencilmask|stencilpass|stencilref|stencilwritemask|stencilzfail|texcoordindex|texture|texturefactor|texturetransform|texturetransformflags|tweenfactor|vertexblend|vertexshader|vertexshaderconstant|vertexshaderconstant1|vertexshaderconstant2|vertexshaderconstant3|vertexshaderconstant4|vertexshaderconstantb|vertexshaderconstantf|vertexshaderconstanti|viewtransform|worldtransform|wrap0|wrap1|wrap10|wrap11|wrap12|wrap13|wrap14|wrap15|wrap2|wrap3|wrap4|wrap5|wrap6|wrap7|wrap8|wrap9|zenable|zfunc|zwriteenable

%%

%{
	BEGIN(INITIAL);
	yylloc->step();
%}

"//HLSL_CODE_BEGIN"             { m_code.clear(); BEGIN(CODE); }
<CODE>"//HLSL_CODE_END"         {
                                    yylval->emplace<std::string>(m_code);
                                    m_code.clear();
                                    return token::HLSL_CODE_BLOCK;
                                }
<CODE>[^\r\n]+                  { m_code.append(yytext, yyleng); }
<CODE>[\r\n]                    { m_code += '\n'; yylloc->lines(1); yylloc->step(); }
"/*"([^*]|"*"[^/])*"*/"         { }
"//"[^\r\n]*                    { }
"technique"                     { return token::TECHNIQUE; }
"pass"                          { return token::PASS; }
"compile"                       { return token::COMPILE; }
"float2"                        { return token::FLOAT2; }
"float3"                        { return token::FLOAT3; }
"float4"                        { return token::FLOAT4; }
{STATE_NAMES}                   { yylval->emplace<std::string>(yytext, yyleng); return token::STATE_NAME; }
"true"                          { yylval->emplace<bool>(true); return token::BOOLEAN; }
"false"                         { yylval->emplace<bool>(false); return token::BOOLEAN; }
[0-9]+                          { yylval->emplace<int>(DxEffectsToInt(yytext)); return token::INTEGER; }
[0-9]+"."[0-9]*"f"?             { yylval->emplace<float>(DxEffectsToFloat(yytext)); return token::FLOAT; }
[a-z_][a-z0-9_]*                { yylval->emplace<std::string>(yytext, yyleng); return token::IDENTIFIER; }
[a-z][a-z0-9_.,\-]*             { yylval->emplace<std::string>(yytext, yyleng); return token::STRING; }
[ \t\r]+                        { yylloc->step(); }
\n                              { yylloc->lines(1); yylloc->step(); }
.                               { return (signed char)yytext[0]; }

%%
