struct ModelVertexOut{	};ModelVertexOut S(){float ColorPS(ModelVertexOut ){}
technique S{pass P0{VertexShader= compile p ColorPS();}
}
