float4x4 m : worldviewprojection;
float4 vs(float4 p : POSITION) : POSITION { return mul(p, m); }
technique t { pass p { VertexShader = compile vs_2_0 vs(); } }