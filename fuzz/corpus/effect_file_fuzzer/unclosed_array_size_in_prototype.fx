float o(float[);
technique t{pass p{VertexShader=compile s p();}}