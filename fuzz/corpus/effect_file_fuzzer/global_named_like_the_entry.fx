float vertexMain;
struct SkyVertexOut{};SkyVertexOut vertexMain()
{
technique S{pass P{FogEnable = compile v vertexMain();	}}