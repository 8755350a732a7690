// Lit meshes: sun diffuse plus ambient, textured, with alpha testing, fog
// from the view depth and an overall opacity. While a shadow map size is
// given (shadow-receiving meshes during shadow mapping), the sun's share of
// the light is scaled by the shadow factor where the sun's shadow map holds a
// nearer caster. The second technique writes the light depth of a shadow
// caster into the shadow map.
float4x4 mWorldViewProj : worldviewprojection;
float4x4 mWorldView : worldview;
float4x4 mWorld : world;
float4x4 mTexWorldViewProj : texworldviewproj;
float4 sun_vec : sunvector;
float4 colorDiffuse : materialdiffuse;
float4 colorAmbient : ambientlight;
float4 g_fogParam : fogparameters;
float4 g_fogColor : fogColor;
float4 g_shadowFactor : shadowfactor;
int g_nShadowMapSize : shadowmapsize;
bool g_bAlphaTesting : alphatesting;
float opacity : opacity = 1.0;

texture tex0 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
};

// the sun's shadow map: light depth in its green channel, 1 where nothing was drawn
texture tex1 : TEXTURE;
sampler tex1Sampler : register(s1) = sampler_state
{
	Texture = <tex1>;
	AddressU = Clamp;
	AddressV = Clamp;
	MinFilter = Point;
	MagFilter = Point;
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
	float4 sunColor : TEXCOORD3;
	float4 shadowPos : TEXCOORD4;
};

struct ShadowVertexOut
{
	float4 pos : POSITION;
	float2 depth : TEXCOORD0;
};

MeshVertexOut vertexMain(MeshVertexIn input)
{
	MeshVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	float3 worldNormal = normalize(mul(input.normal, (float3x3)mWorld));
	float light = max(0.0, dot(sun_vec.xyz, worldNormal));
	output.color = float4(colorAmbient.rgb, colorDiffuse.a);
	output.sunColor = float4(light * colorDiffuse.rgb, 0.0);
	float3 viewPos = mul(input.pos, mWorldView).xyz;
	output.fog = saturate((viewPos.z - g_fogParam.x) / g_fogParam.y);
	output.uv = input.uv;
	output.shadowPos = mul(input.pos, mTexWorldViewProj);
	return output;
}

float4 pixelMain(MeshVertexOut input) : COLOR
{
	float sunShare = 1.0;
	if (g_nShadowMapSize > 0)
	{
		float2 mapUV = input.shadowPos.xy / input.shadowPos.w;
		float depth = input.shadowPos.z / input.shadowPos.w;
		// a texel and a little depth of slack keep lit surfaces from shadowing themselves
		float bias = 2.0 / 255.0;
		if (mapUV.x > 0.0 && mapUV.x < 1.0 && mapUV.y > 0.0 && mapUV.y < 1.0 && depth < 1.0)
		{
			if (tex2D(tex1Sampler, mapUV).g + bias < depth)
				sunShare = g_shadowFactor.x;
		}
	}
	float4 color = float4(input.color.rgb + input.sunColor.rgb * sunShare, input.color.a);
	float4 albedo = tex2D(tex0Sampler, input.uv) * color;
	if (g_bAlphaTesting && albedo.a < 0.5)
		discard;
	float g = saturate((input.fog - 0.8) * 16.0);
	float3 rgb = lerp(albedo.rgb, g_fogColor.rgb, g);
	float alpha = lerp(albedo.a, 0.0, g) * opacity;
	return float4(rgb, alpha);
}

ShadowVertexOut ShadowVS(MeshVertexIn input)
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

technique default
{
	pass P0
	{
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 pixelMain();
	}
}

technique GenShadowMap
{
	pass P0
	{
		VertexShader = compile vs_2_0 ShadowVS();
		PixelShader = compile ps_2_0 ShadowPS();
	}
}
