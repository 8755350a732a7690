// Lit meshes: sun diffuse plus ambient, textured, with alpha testing, fog
// from the view depth and an overall opacity.
float4x4 mWorldViewProj : worldviewprojection;
float4x4 mWorldView : worldview;
float4x4 mWorld : world;
float4 sun_vec : sunvector;
float4 colorDiffuse : materialdiffuse;
float4 colorAmbient : ambientlight;
float4 g_fogParam : fogparameters;
float4 g_fogColor : fogColor;
bool g_bAlphaTesting : alphatesting;
float opacity : opacity = 1.0;

texture tex0 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
};

struct MeshVertexIn
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float3 normal : NORMAL;
};

struct MeshVertexOut
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float4 color : TEXCOORD1;
	float fog : TEXCOORD2;
};

MeshVertexOut vertexMain(MeshVertexIn input)
{
	MeshVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	float3 worldNormal = normalize(mul(input.normal, (float3x3)mWorld));
	float light = max(0.0, dot(sun_vec.xyz, worldNormal));
	output.color = float4(light * colorDiffuse.rgb + colorAmbient.rgb, colorDiffuse.a);
	float3 viewPos = mul(input.pos, mWorldView).xyz;
	output.fog = saturate((viewPos.z - g_fogParam.x) / g_fogParam.y);
	output.uv = input.uv;
	return output;
}

float4 pixelMain(MeshVertexOut input) : COLOR
{
	float4 albedo = tex2D(tex0Sampler, input.uv) * input.color;
	if (g_bAlphaTesting && albedo.a < 0.5)
		discard;
	float g = saturate((input.fog - 0.8) * 16.0);
	float3 rgb = lerp(albedo.rgb, g_fogColor.rgb, g);
	float alpha = lerp(albedo.a, 0.0, g) * opacity;
	return float4(rgb, alpha);
}

technique default
{
	pass P0
	{
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 pixelMain();
	}
}
