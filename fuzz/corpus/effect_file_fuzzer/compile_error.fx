float4x4 m : worldviewprojection;
float4 vs(float4 p : POSITION) : POSITION { return mul(p, m); }
int4 iv;
float4 ps() : COLOR { return float4(iv % 3); }
technique t { pass p { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }