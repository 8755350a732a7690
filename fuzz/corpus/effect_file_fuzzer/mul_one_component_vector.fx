

float4x4 mWorldViewProj: n;

struct ParticleVertexIn
{
	float1 pos:T;
};
struct ParticleVertexOut
{};ParticleVertexOut i(ParticleVertexIn input)
{
mul(input.pos,mWorldViewProj)ÿ
technique _{pass P	{	VertexShader=compile vs n();}}
