package movra.test;

// A main method that ends with an exception.
public class Throws {
    public static void main(String[] args) { throw new IllegalStateException("thrown by movra.test.Throws"); }
}
