// Sky box or sky mesh on the far plane: the texture times the sun-lit sky
// colour, with an optional alpha test and a height-based fog.
#define ALPHA_TEST_REF 0.5

float4x4 mWorldViewProj : worldviewprojection;
float4x4 mWorldView : worldview;
float4x4 mWorld : world;
float4 sun_vec : sunvector;
float3 colorDiffuse : materialdiffuse;
float3 colorAmbient : ambientlight;
float4 g_fogParam : fogparameters;
float4 g_fogColor : fogColor;
float4 g_skyColorFactor : ConstVector0;
bool g_bFog : fogenable;
bool g_bSunlight : sunlightenable;
bool g_bAlphaTesting : alphatesting;

texture tex0 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
	MinFilter = Linear;
	MagFilter = Linear;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct SkyVertexIn
{
	float4 pos : POSITION;
	float3 normal : NORMAL;
	float2 uv : TEXCOORD0;
};

struct SkyVertexOut
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float4 color : TEXCOORD1;
	float3 modelPos : TEXCOORD2;
};

SkyVertexOut vertexMain(SkyVertexIn input)
{
	SkyVertexOut output;
	float4 pos = mul(input.pos, mWorldViewProj);
	output.pos = pos.xyww;
	float3 color = float3(1.0, 1.0, 1.0);
	if (g_bSunlight)
		color = colorDiffuse * sun_vec.y + colorAmbient;
	color = min(color * g_skyColorFactor.rgb, 1.0);
	output.color = float4(color, 1.0);
	output.uv = input.uv;
	output.modelPos = input.pos.xyz;
	return output;
}

float4 pixelMain(SkyVertexOut[ input) : COLOR
{
	float4 tex = tex2D(tex0Sampler, input.uv);
	if (g_bAlphaTesting && tex.a < ALPHA_TEST_REF)
		discard;
	float3 color = tex.rgb * input.color.rgb;
	if (g_bFog)
	{
		float d = input.modelPos.y / max(length(input.modelPos.xz), 0.0001);
		float factor = saturate((d - g_fogParam.x) / g_fogParam.y);
		color = lerp(g_fogColor.rgb, color, factor);
	}
	return float4(color, tex.a);
}

technique SimpleMesh_vs20_ps20
{
	pass P0
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 pixelMain();
	}
}
