// Terrain texture layers, summed by one-one blending: each layer's detail
// texture masked by its alpha map, lit by the sun, with a specular term, the
// terrain colour map and fog.
float4x4 mWorldViewProj : worldviewprojection;
float4x4 mWorld : world;
float4 sun_vec : sunvector;
float3 colorAmbient : ambientlight;
float4 texCoordOffset : texCoordOffset;
float3 g_EyePositionW : worldcamerapos;
bool g_bSunlight : sunlightenable;
bool g_bAddFog : boolean10;
bool g_bFog : fogenable;
float4 g_fogParam : fogparameters;
float4 colorDiffuse : materialdiffuse;
float4 g_fogColor : fogColor;

texture tex0 : TEXTURE;
texture tex1 : TEXTURE;
texture tex2 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
	AddressU = Clamp;
	AddressV = Clamp;
};
sampler tex1Sampler : register(s1) = sampler_state
{
	Texture = <tex1>;
	AddressU = Wrap;
	AddressV = Wrap;
};
sampler tex2Sampler : register(s2) = sampler_state
{
	Texture = <tex2>;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct TerrainVertexIn
{
	float4 pos : POSITION;
	float3 normal : NORMAL;
	float2 uv : TEXCOORD0;
	float2 detailUV : TEXCOORD1;
};

struct TerrainVertexOut
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float2 detailUV : TEXCOORD1;
	float2 colorUV : TEXCOORD2;
	float3 diffuse : TEXCOORD3;
	float specular : TEXCOORD4;
	float fog : TEXCOORD5;
};

TerrainVertexOut vertexMain(TerrainVertexIn input)
{
	TerrainVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	float3 worldPos = mul(input.pos, mWorld).xyz;
	float3 sun = normalize(sun_vec.xyz);
	output.diffuse = colorDiffuse.rgb * dot(sun, input.normal) + colorAmbient;
	float3 eye = normalize(g_EyePositionW - worldPos);
	output.specular = pow(max(dot(eye, reflect(-sun, input.normal)), 0.0), 12.0) * 0.6;
	output.fog = saturate((length(output.pos) - g_fogParam.x) / g_fogParam.y);
	output.colorUV = float2((input.pos.x - texCoordOffset.x) / texCoordOffset.z, (input.pos.z - texCoordOffset.y) / texCoordOffset.z);
	output.uv = input.uv;
	output.detailUV = input.detailUV;
	return output;
}

float4 pixelMain(TerrainVertexOut input) : COLOR
{
	float mask = tex2D(tex0Sampler, input.uv).a;
	float4 detail = tex2D(tex1Sampler, input.detailUV);
	float3 colorMap = tex2D(tex2Sampler, input.colorUV).rgb;
	float3 rgb = detail.rgb * mask * input.diffuse + (1.0 - detail.a) * mask * input.specular * colorDiffuse.rgb;
	rgb = rgb * colorMap * (1.0 - input.fog);
	if (g_bAddFog)
		rgb += g_fogColor.rgb * input.fog;
	return float4(rgb, 1.0);
}

technique default
{
	pass P0
	{
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 pixelMain();
	}
}
