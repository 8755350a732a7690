// GUI text: the colour comes from TEXCOORD1; its alpha is multiplied by the
// glyph texture's alpha.
float4x4 mWorldViewProj : worldviewprojection;

texture tex0 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
};

struct TextVertexIn
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float4 color : TEXCOORD1;
};

struct TextVertexOut
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float4 color : TEXCOORD1;
};

TextVertexOut vertexMain(TextVertexIn input)
{
	TextVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.uv = input.uv;
	output.color = input.color;
	return output;
}

float4 pixelMain(TextVertexOut input) : COLOR
{
	float4 tex = tex2D(tex0Sampler, input.uv);
	return float4(input.color.rgb, input.color.a * tex.a);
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
