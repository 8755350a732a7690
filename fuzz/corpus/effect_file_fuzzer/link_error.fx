struct O { float4 p : POSITION; float4 c : TEXCOORD3; };
O vs(float4 p : POSITION) { O o; o.p = p; o.c = p; return o; }
float4 ps(float4 c : TEXCOORD5) : COLOR { return c; }
technique t { pass p { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }