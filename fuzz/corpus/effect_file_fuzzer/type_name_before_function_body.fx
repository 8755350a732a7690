struct SingleColorVertexIn
{};
struct SingleColorVertexOut{};SingleColorVertexOut v()SingleColorVertexIn{
technique d
{pass P{VertexShader=compile s_ e();}}