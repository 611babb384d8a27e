package movra.test;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;

// Prints, one item a line and in UTF-8 whatever the locale, what the launcher handed to the Java program.
public class PrintArgs {
    public static void main(String[] args) throws Exception {
        PrintStream out =
            new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
        out.println("args=" + args.length);
        for (int i = 0; i < args.length; i++) {
            out.println("arg[" + i + "]=" + args[i]);
        }
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            out.println("vmarg=" + option);
        }
        String[] names = {"process.id", "java.class.path", "java.library.path", "user.dir"};
        for (String name : names) {
            out.println("prop:" + name + "=" + System.getProperty(name));
        }
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("test.")) {
                out.println("prop:" + name + "=" + System.getProperty(name));
            }
        }
        out.println("pid=" + ProcessHandle.current().pid());
        out.println("maxMemory=" + Runtime.getRuntime().maxMemory());
        String load = System.getProperty("test.load");
        if (load != null) {
            out.println("loaded=" + Class.forName(load).getName());
        }
    }
}
