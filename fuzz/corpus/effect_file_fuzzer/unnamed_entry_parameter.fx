// Block-max models: vertex-coloured and material passes, and a technique
// that writes depth for the shadow map.
float4x4 mWorldViewProj : worldviewprojection;
float4x4 mWorld : world;
float4 vConst0 : ConstVector0;
float4 sun_vec : sunvector;
float3 colorDiffuse : materialdiffuse;
float3 colorAmbient : ambientlight;
bool g_bFog : fogenable;
float4 g_fogParam : fogparameters;
float4 g_fogColor : fogColor;
float opacity : opacity = 1.0;
float4 materialUV : materialUV;
float4 materialBaseColor : materialBaseColor;
float4 materialEmissiveColor : materialEmissiveColor;
float materialMetallic : materialMetallic;

texture tex0 : TEXTURE;
texture tex1 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
	MinFilter = Point;
	MagFilter = Point;
};
sampler tex1Sampler : register(s1) = sampler_state
{
	Texture = <tex1>;
	AddressU = Wrap;
	AddressV = Wrap;
	MinFilter = Linear;
	MagFilter = Linear;
};

struct ModelVertexIn
{
	float4 pos : POSITION;
	float3 normal : NORMAL;
	float4 color : COLOR0;
};

struct ModelVertexOut
{
	float4 pos : POSITION;
	float4 color : TEXCOORD0;
	float fog : TEXCOORD1;
	float2 uv : TEXCOORD2;
};

struct ShadowVertexOut
{
	float4 pos : POSITION;
	float2 depth : TEXCOORD0;
};

ModelVertexOut ColorVS(ModelVertexIn input)
{
	ModelVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	float3 worldNormal = normalize(mul(input.normal, (float3x3)mWorld));
	float3 light = colorAmbient + colorDiffuse * saturate(dot(sun_vec.xyz, worldNormal));
	output.color = float4(input.color.rgb * light, input.color.a);
	output.fog = g_bFog ? saturate((length(output.pos) - g_fogParam.x) / g_fogParam.y) : 0.0;
	output.uv = float2(0.0, 0.0);
	return output;
}

float4 ColorPS(ModelVertexOut :input) : COLOR
{
	return float4(lerp(input.color.rgb, g_fogColor.rgb, input.fog), opacity);
}

float2 ModelFaceUV(float3 p, float3 n)
{
	float2 uv;
	if (n.x > 0.5)
		uv = float2(p.z, p.y);
	else if (n.x < -0.5)
		uv = float2(32000.0 - p.z, p.y);
	else if (n.y > 0.5)
		uv = float2(p.x, p.z);
	else if (n.y < -0.5)
		uv = float2(32000.0 - p.x, p.z);
	else if (n.z > 0.5)
		uv = float2(32000.0 - p.x, p.y);
	else
		uv = float2(p.x, p.y);
	uv += materialUV.zw;
	uv = fmod(uv, materialUV.xy) / materialUV.xy;
	return float2(uv.x, 1.0 - uv.y);
}

ModelVertexOut MaterialVS(ModelVertexIn input)
{
	ModelVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	float3 rotated = mul(input.pos.xyz, (float3x3)mWorld);
	float3 worldNormal = normalize(mul(input.normal, (float3x3)mWorld));
	output.uv = ModelFaceUV(rotated, worldNormal);
	output.color = input.color;
	output.fog = g_bFog ? saturate((length(output.pos) - g_fogParam.x) / g_fogParam.y) : 0.0;
	return output;
}

float4 MaterialPS(ModelVertexOut input) : COLOR
{
	float4 albedo = tex2D(tex0Sampler, input.uv) * materialBaseColor;
	if (materialEmissiveColor.a > 0.0)
	{
		float4 emissive = tex2D(tex1Sampler, input.uv);
		albedo.rgb = lerp(albedo.rgb, emissive.rgb * materialEmissiveColor.rgb, emissive.a * materialEmissiveColor.a);
	}
	return float4(lerp(albedo.rgb, g_fogColor.rgb, input.fog), albedo.a);
}

ShadowVertexOut ShadowVS(ModelVertexIn input)
{
	ShadowVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.depth = output.pos.zw;
	return output;
}

float4 ShadowPS(ShadowVertexOut input) : COLOR
{
	float depth = input.depth.x / input.depth.y;
	return float4(0.0, depth, depth, 1.0);
}

technique SimpleMesh_vs20_ps20
{
	pass P0
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 ColorVS();
		PixelShader = compile ps_2_0 ColorPS();
	}
	pass P1
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 MaterialVS();
		PixelShader = compile ps_2_0 MaterialPS();
	}
}

technique GenShadowMap
{
	pass p0
	{
		VertexShader = compile vs_2_0 ShadowVS();
		PixelShader = compile ps_2_0 ShadowPS();
	}
	pass p1
	{
		VertexShader = compile vs_2_0 ShadowVS();
		PixelShader = compile ps_2_0 ShadowPS();
	}
}
