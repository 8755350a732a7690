// Particles: texture times vertex colour, cut below alpha 0.5 while alpha
// testing is on.
#define ALPHA_TEST_REF 0.5

float4x4 mWorldViewProj : worldviewprojection;
bool g_bAlphaTesting : alphatesting;

texture tex0 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
};

struct ParticleVertexIn
{
	float4 pos : POSITION;
	float4 color : COLOR0;
	float2 uv : TEXCOORD0;
};

struct ParticleVertexOut
{
	float4 pos : POSITION;
	float4 color : COLOR0;
	float2 uv : TEXCOORD0;
};

ParticleVertexOut vertexMain(ParticleVertexIn input)
{
	ParticleVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.color = input.color;
	output.uv = input.uv;
	return output;
}

float4 pixelMain(ParticleVertexOut input) : COLOR
{
	float4 color = tex2D(tex0Sampler, input.uv) * input.color;
	if (g_bAlphaTesting && color.a < ALPHA_TEST_REF)
		discard;
	return color;
}

technique SimpleMesh_vs20_ps20
{
	pass P0
	{
		FogEnable = false;
		ZWriteEnable = false;
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 pixelMain();
	}
}
