// Single-colour lines and shapes: the vertex colour, transformed positions.
float4x4 mWorldViewProj : worldviewprojection;

struct SingleColorVertexIn
{
	float4 pos : POSITION;
	float4 color : COLOR0;
};

struct SingleColorVertexOut
{
	float4 pos : POSITION;
	float4 color : COLOR0;
};

SingleColorVertexOut vertexMain()SingleColorVertexIn input)
{
	SingleColorVertexOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.color = input.color;
	return output;
}

float4 pixelMain(SingleColorVertexOut input) : COLOR
{
	return input.color;
}

technique default
{
	pass P0
	{
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 pixelMain();
	}
}
