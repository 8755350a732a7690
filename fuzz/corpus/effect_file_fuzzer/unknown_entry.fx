float4x4 m : worldviewprojection;
float4 vs(float4 p : POSITION) : POSITION { return mul(p, m); }
float4 ps() : COLOR { return float4(1,0,0,1); }
technique t { pass p { VertexShader = compile vs_2_0 nowhere(); PixelShader = compile ps_2_0 ps(); } }