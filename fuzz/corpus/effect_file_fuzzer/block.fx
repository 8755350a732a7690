// Block world: opaque, selected, damaged, transparent (with waving grass and
// leaves) and material blocks, lit by sun and torch light, with fog.
#define ALPHA_TEST_REF 0.95
#define BLOCK_SIZE 1.0416666
#define WAVING_GRASS 1
#define WAVING_LEAVES 1

float4x4 mWorldViewProj : worldviewprojection;
float4x4 mWorld : world;
float4 vBlockParams : ConstVector0;
float4 vWorldParams : ConstVector1;
float3 vWorldPos : worldpos;
float4 sun_vec : sunvector;
bool g_bFog : fogenable;
float4 g_fogParam : fogparameters;
float4 g_fogColor : fogColor;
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
	MipFilter = Linear;
};

struct BlockVertexIn
{
	float4 pos : POSITION;
	float3 normal : NORMAL;
	float4 light : COLOR0;
	float4 tint : COLOR1;
	float2 uv : TEXCOORD0;
};

struct BlockVertexOut
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float4 color : TEXCOORD1;
	float fog : TEXCOORD2;
};

struct SimpleBlockVertexIn
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

struct SimpleBlockVertexOut
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

float FogFactor(float d)
{
	return saturate((d - g_fogParam.x) / g_fogParam.y);
}

float3 BlockLight(BlockVertexIn input, bool useLightFactor)
{
	float3 torch = vBlockParams.rgb * input.light.y;
	float s = saturate(input.light.x * vBlockParams.a);
	float f = useLightFactor ? 0.7 + 0.3 * saturate(dot(sun_vec.xyz, input.normal)) : 1.0;
	float3 sun = (1.0 + g_fogColor.rgb * 0.05) * s * f;
	float t = input.light.y * f;
	return lerp(torch + sun, sun, s / (t + s + 0.001));
}

BlockVertexOut OpaqueVS(BlockVertexIn input)
{
	BlockVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.color = float4(BlockLight(input, true) * input.light.w * input.tint.rgb, 1.0);
	output.fog = FogFactor(length(output.pos));
	output.uv = input.uv;
	return output;
}

float4 OpaquePS(BlockVertexOut input) : COLOR
{
	float4 tex = tex2D(tex0Sampler, input.uv);
	return float4(lerp(tex.rgb * input.color.rgb, g_fogColor.rgb, input.fog), tex.a);
}

SimpleBlockVertexOut SimpleVS(SimpleBlockVertexIn input)
{
	SimpleBlockVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.uv = input.uv;
	return output;
}

float4 SelectionPS(SimpleBlockVertexOut input) : COLOR
{
	return float4(tex2D(tex0Sampler, input.uv).rgb * vBlockParams.x, 1.0);
}

float4 DamagePS(SimpleBlockVertexOut input) : COLOR
{
	return tex2D(tex0Sampler, input.uv);
}

BlockVertexOut TransparentVS(BlockVertexIn input)
{
	BlockVertexOut output;
	float4 pos = input.pos;
	float category = floor(input.light.z * 255.0 + 0.5);
	float time = vWorldParams.x * 60.0;
	float3 worldPos = vWorldPos + pos.xyz * BLOCK_SIZE;
	float amplitude = 0.02 + 0.04 * vWorldParams.y;
	bool grass = WAVING_GRASS && category == 31.0 && input.uv.y < 0.15;
	bool leaves = WAVING_LEAVES && category == 18.0;
	if (grass || leaves)
	{
		float phase = worldPos.x * 0.7 + worldPos.z * 0.9;
		pos.x += (sin(time * 0.031 + phase) + sin(time * 0.017 + worldPos.y)) * amplitude;
		pos.z += (sin(time * 0.023 + phase * 1.3) + sin(time * 0.011 + worldPos.x)) * amplitude;
		pos.y += sin(time * 0.019 + phase * 0.5) * amplitude * 0.5;
	}
	output.pos = mul(pos, mWorldViewProj);
	output.color = float4(BlockLight(input, false) * input.light.w * input.tint.rgb, 1.0);
	output.fog = FogFactor(length(output.pos));
	output.uv = input.uv;
	return output;
}

float4 TransparentPS(BlockVertexOut input) : COLOR
{
	float4 tex = tex2D(tex0Sampler, input.uv);
	if (tex.a < ALPHA_TEST_REF)
		discard;
	return float4(lerp(tex.rgb * input.color.rgb, g_fogColor.rgb, input.fog), tex.a);
}

float2 FaceUV(float3 p, float3 n)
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

BlockVertexOut MaterialVS(BlockVertexIn input)
{
	BlockVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.color = float4(BlockLight(input, true) * input.light.w * input.tint.rgb, 1.0);
	output.fog = FogFactor(length(output.pos));
	output.uv = FaceUV(vWorldPos / BLOCK_SIZE + input.pos.xyz, input.normal);
	return output;
}

float4 MaterialPS(BlockVertexOut input) : COLOR
{
	float4 albedo = tex2D(tex0Sampler, input.uv) * materialBaseColor * input.color;
	if (materialEmissiveColor.a > 0.0)
	{
		float4 emissive = tex2D(tex1Sampler, input.uv);
		albedo.rgb = lerp(albedo.rgb, emissive.rgb * materialEmissiveColor.rgb, emissive.a * materialEmissiveColor.a);
	}
	return float4(lerp(albedo.rgb, g_fogColor.rgb, input.fog), albedo.a);
}

technique SimpleMesh_vs20_ps20
{
	pass P0
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 OpaqueVS();
		PixelShader = compile ps_2_0 OpaquePS();
	}
	pass P1
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 SimpleVS();
		PixelShader = compile ps_2_0 SelectionPS();
	}
	pass P2
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 SimpleVS();
		PixelShader = compile ps_2_0 DamagePS();
	}
	pass P3
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 TransparentVS();
		PixelShader = compile ps_2_0 TransparentPS();
	}
	pass P4
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 MaterialVS();
		PixelShader = compile ps_2_0 MaterialPS();
	}
}
