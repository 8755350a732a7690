// GUI sprites. boolean0 true: vertex colour times texture colour; false (text
// mode): vertex colour with its alpha times the texture's alpha.
float4x4 mWorldViewProj : worldviewprojection;
bool k_bBoolean0 : boolean0 = true;

texture tex0 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
	MinFilter = Linear;
	MagFilter = Linear;
};

struct GuiVertexIn
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float4 color : COLOR0;
};

struct GuiVertexOut
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float4 color : COLOR0;
};

GuiVertexOut vertexMain(GuiVertexIn input)
{
	GuiVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.uv = input.uv;
	output.color = input.color;
	return output;
}

float4 pixelMain(GuiVertexOut input) : COLOR
{
	float4 tex = tex2D(tex0Sampler, input.uv);
	if (k_bBoolean0)
		return input.color * tex;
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
