// Simulated sky dome on the far plane: sky gradient, sunset glow, two cloud
// layers, the sun and, at night, the stars and the moon.
float4x4 mWorldViewProj : worldviewprojection;
float2 cloudOffset;
float skyDomeHeight;
float3 lightSkyColor;
float3 darkSkyColor;
float3 sunColor;
float3 cloudColor;
float cloudBlendWeight;
float2 sunIntensity;
float2 sunSize;
float2 moonSize;
float cloudThickness;
float sunsetGlowWeight;
float4 sun_vec : sunvector;

texture tex0 : TEXTURE;
texture tex1 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
};
sampler tex1Sampler : register(s1) = sampler_state
{
	Texture = <tex1>;
};

struct DomeVertexIn
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

struct DomeVertexOut
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float2 cloudUV1 : TEXCOORD1;
	float2 cloudUV2 : TEXCOORD2;
	float3 dir : TEXCOORD3;
	float height : TEXCOORD4;
};

DomeVertexOut vertexMain(DomeVertexIn input)
{
	DomeVertexOut output;
	float4 pos = mul(input.pos, mWorldViewProj);
	output.pos = pos.xyww;
	output.height = input.pos.y / skyDomeHeight;
	output.uv = input.uv;
	output.cloudUV1 = input.uv + 4.0 * cloudOffset;
	output.cloudUV2 = input.uv + cloudOffset;
	output.dir = input.pos.xyz;
	return output;
}

float3 SunTerms(float sunDot)
{
	float s = max(sunDot, 0.0);
	return sunColor * (pow(s, sunSize.x) * sunIntensity.x + pow(s, sunSize.y) * sunIntensity.y);
}

float4 dayMain(DomeVertexOut input) : COLOR
{
	float3 n = normalize(input.dir);
	float h = input.height;
	float3 sun = normalize(sun_vec.xyz);
	float sunDot = dot(sun, n);
	float3 sky = lerp(lightSkyColor, darkSkyColor, h);
	float3 glow = tex2D(tex0Sampler, float2((1.0 - sunDot) * 0.5, h)).rgb;
	float cloud = saturate(lerp(tex2D(tex1Sampler, input.cloudUV1).r, tex2D(tex1Sampler, input.cloudUV2).r, cloudBlendWeight)) * cloudThickness;
	sky = lerp(sky, cloudColor, cloud);
	sky = lerp(sky, sky * glow, sunsetGlowWeight);
	sky += SunTerms(sunDot);
	return float4(sky, saturate(2.0 * h));
}

float4 nightMain(DomeVertexOut input) : COLOR
{
	float3 n = normalize(input.dir);
	float h = input.height;
	float3 sun = normalize(float3(sun_vec.x, -sun_vec.y, sun_vec.z));
	float sunDot = dot(sun, n);
	float3 sky = lerp(lightSkyColor, darkSkyColor, h);
	float3 glow = tex2D(tex0Sampler, float2((1.0 - sunDot) * 0.5, h)).rgb;
	float cloud = saturate(lerp(tex2D(tex1Sampler, input.cloudUV1).r, tex2D(tex1Sampler, input.cloudUV2).r, cloudBlendWeight));
	sky = lerp(sky, cloudColor, cloud);
	sky = lerp(sky, sky * glow, sunsetGlowWeight);
	sky += tex2D(tex1Sampler, input.uv * 6.0).g * 2.0;
	sky += SunTerms(sunDot);
	float3 moon = normalize(float3(-sun.x, sun.y, -sun.z));
	float moonDot = dot(moon, n);
	float3 moonColor = float3(1.0, 1.0, 0.6);
	if (moonDot > 0.9975)
		sky += moonColor;
	sky += moonColor * pow(max(moonDot, 0.0), moonSize.y) * sunIntensity.y;
	return float4(sky, saturate(2.0 * h));
}

technique default
{
	pass P0
	{
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 dayMain();
	}
	pass P1
	{
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 nightMain();
	}
}
